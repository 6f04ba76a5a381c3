/*
 * Locates the web page's directory from the running program's own path, and reads a directory's
 * page files into memory as ready-to-serve assets. The two steps are separate: loading takes
 * whatever directory it is given. Each file passes through type lookup, a whole read, the title
 * swap for the index page, and then tagging. No state is kept between calls.
 */
#include "platform/lines/web_page.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

namespace fs = std::filesystem;

// Must match the tag in index.html byte for byte; otherwise the page keeps its own title.
constexpr std::string_view kTitle = "<title>Orbinex</title>";

struct ContentType {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array<ContentType, 3> kContentTypes = {{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
}};

// Works one character at a time, so an ampersand it writes is not escaped again: R&D <1> becomes
// R&amp;D &lt;1&gt;.
std::string HtmlText(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

bool ReadWhole(const fs::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream whole;
  whole << in.rdbuf();
  text = whole.str();
  // An empty file still succeeds, with empty text.
  return !in.bad();
}

// FNV-1a over the body: the same files give the same tag, from one start of
// the board to the next.
std::string Etag(std::string_view body) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : body) {
    // Without the cast, a signed char of 0x80 or above would sign-extend and flip the hash's upper
    // bits.
    hash ^= static_cast<uint8_t>(c);
    hash *= 0x100000001b3ULL;
  }
  // Needs 19 bytes: 16 hex digits, two quotes and the terminating NUL.
  char text[24];
  std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace

std::string WebPageDir() {
  const fs::path installed_relative = ORBINEX_WEB_FROM_PROGRAM;
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const fs::path beside = program.parent_path() / "web";
  if (fs::is_regular_file(beside / "index.html", error)) return beside.string();
  // Normalised as text only, so a path comes back even if nothing is there.
  return (program.parent_path() / installed_relative).lexically_normal().string();
}

bool LoadWebAssets(const std::string& title, const std::string& dir, std::vector<WebAsset>& assets,
                   std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  std::error_code failed;
  if (!fs::is_regular_file(fs::path(dir) / "index.html", failed))
    return fail("the web page is not in " + dir +
                " (the build lays it out; tools/deps.sh installs its scripts)");
  std::vector<WebAsset> loaded;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, failed)) {
    if (!entry.is_regular_file(failed)) continue;
    const std::string name = entry.path().filename().string();
    const auto type =
        std::find_if(kContentTypes.begin(), kContentTypes.end(),
                     [&](const ContentType& t) { return name.ends_with(t.extension); });
    // Only the end of the name counts: x.js.map is skipped.
    if (type == kContentTypes.end()) continue;
    WebAsset asset;
    asset.path = name == "index.html" ? "/" : "/" + name;
    asset.content_type = type->type;
    if (!ReadWhole(entry.path(), asset.body)) return fail("cannot read " + entry.path().string());
    if (name == "index.html") {
      const size_t at = asset.body.find(kTitle);
      if (at != std::string::npos)
        asset.body.replace(at, kTitle.size(), "<title>" + HtmlText(title) + "</title>");
    }
    // Tagged after the title goes in, so a new title also changes the tag.
    asset.etag = Etag(asset.body);
    loaded.push_back(std::move(asset));
  }
  if (failed) return fail("cannot read " + dir + ": " + failed.message());
  std::sort(loaded.begin(), loaded.end(),
            [](const WebAsset& a, const WebAsset& b) { return a.path < b.path; });
  // Replaced only now, so a failed load leaves the caller's list as it was.
  assets = std::move(loaded);
  return true;
}

}  // namespace platform
