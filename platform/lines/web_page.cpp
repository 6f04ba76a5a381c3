#include "platform/lines/web_page.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/console/ansi_driver.h"
#include "platform/console/pc_palette.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// The PC's own fonts first, where the caller has one of them, then
// monospaced fonts with the line-drawing characters.
constexpr std::string_view kPcFonts =
    "'Px437 IBM VGA 8x16', 'Px437 IBM VGA8', 'Perfect DOS VGA 437', 'Less Perfect DOS VGA', "
    "'Web437 IBM VGA 8x16', 'DejaVu Sans Mono', 'Liberation Mono', 'Consolas', 'Courier New', "
    "monospace";

// xterm.js's theme names, in ANSI colour order.
constexpr std::string_view kThemeNames[8] = {"black", "red",     "green", "yellow",
                                             "blue",  "magenta", "cyan",  "white"};

std::string Hex(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
  return text;
}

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

// The terminal's colours: ANSI colour n shows as the PC colour the console's
// driver gives it, bright (bold) as that colour's bright one.
std::string Theme() {
  std::string theme = "{foreground: '" + Hex(kPcPalette[7]) + "', background: '" +
                      Hex(kPcPalette[0]) + "', cursor: '" + Hex(kPcPalette[7]) + "'";
  for (int n = 0; n < 8; ++n) {
    const std::string name(kThemeNames[n]);
    theme += ", " + name + ": '" + Hex(kPcPalette[kAnsiToPc[n]]) + "'";
    std::string bright = "bright" + name;
    bright[6] = static_cast<char>(bright[6] - 'a' + 'A');
    theme += ", " + bright + ": '" + Hex(kPcPalette[kAnsiToPc[n] + 8]) + "'";
  }
  return theme + "}";
}

std::string Page(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
         HtmlText(title) +
         "</title>\n<link rel=\"stylesheet\" href=\"/xterm.css\">\n"
         "<link rel=\"stylesheet\" href=\"/orbinex.css\">\n</head>\n<body>\n"
         "<div id=\"board\"><div id=\"screen\"></div>\n"
         "<div id=\"status\" data-state=\"connecting\">Connecting</div></div>\n"
         "<script src=\"/xterm.js\"></script>\n<script src=\"/orbinex.js\"></script>\n"
         "</body>\n</html>\n";
}

std::string Style() {
  return "html, body { margin: 0; background: #000; }\n"
         "#board { display: inline-block; padding: 8px; }\n"
         "#status { font-family: " +
         std::string(kPcFonts) + "; font-size: 16px; color: " + Hex(kPcPalette[0]) +
         "; background: " + Hex(kPcPalette[7]) +
         "; padding: 2px 8px; margin-top: 4px; }\n"
         "#status[data-state=\"busy\"], #status[data-state=\"hung-up\"] { background: " +
         Hex(kPcPalette[4]) + "; color: " + Hex(kPcPalette[15]) + "; }\n";
}

std::string Script() {
  return "(function () {\n"
         "  'use strict';\n"
         "  var status = document.getElementById('status');\n"
         "  function show(state, text) {\n"
         "    status.setAttribute('data-state', state);\n"
         "    status.textContent = text;\n"
         "  }\n"
         "  var term = new Terminal({cols: 80, rows: 25, fontSize: 16, lineHeight: 1,\n"
         "    fontFamily: \"" +
         std::string(kPcFonts) +
         "\",\n"
         "    theme: " +
         Theme() +
         ",\n"
         "    drawBoldTextInBrightColors: true, bellStyle: 'sound', cursorBlink: true});\n"
         "  term.open(document.getElementById('screen'));\n"
         "  window.orbinexTerminal = term;\n"
         "  var scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';\n"
         "  var socket = new WebSocket(scheme + location.host + '" +
         std::string(kWebLinePath) + "', '" + std::string(kWebSubprotocol) +
         "');\n"
         "  socket.onopen = function () { show('connected', 'Connected'); term.focus(); };\n"
         "  socket.onmessage = function (event) {\n"
         "    if (typeof event.data === 'string') term.write(event.data);\n"
         "  };\n"
         "  socket.onclose = function (event) {\n"
         "    if (event.reason === '" +
         std::string(kWebBusyReason) +
         "') show('busy', 'Busy');\n"
         "    else show('hung-up', 'Hung up');\n"
         "  };\n"
         "  term.on('data', function (data) {\n"
         "    if (socket.readyState === WebSocket.OPEN) socket.send(data);\n"
         "  });\n"
         "})();\n";
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A module's name as require() gives it, relative to dir: "xterm",
// "public/Terminal", "common/Types".
std::string ModuleName(const fs::path& dir, const fs::path& file) {
  std::string name = fs::relative(file, dir).generic_string();
  return name.substr(0, name.size() - 3);
}

}  // namespace

std::string JoinXtermModules(const std::string& dir) {
  std::error_code error;
  if (!fs::is_regular_file(fs::path(dir) / "xterm.js", error)) return {};
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(dir, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (it->is_regular_file() && name.ends_with(".js") && !name.ends_with(".test.js"))
      files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  // Each module is a function of require, module and exports, as CommonJS
  // has it; require resolves "./x" and "../x" from the requiring module.
  std::string script = "(function () {\n'use strict';\nvar modules = {\n";
  for (const fs::path& file : files) {
    script += "'" + ModuleName(dir, file) + "': function (require, module, exports) {\n";
    script += ReadWhole(file);
    script += "\n},\n";
  }
  script +=
      "};\n"
      "var loaded = {};\n"
      "function resolve(from, name) {\n"
      "  var parts = from.split('/');\n"
      "  parts.pop();\n"
      "  name.split('/').forEach(function (part) {\n"
      "    if (part === '..') parts.pop();\n"
      "    else if (part !== '.') parts.push(part);\n"
      "  });\n"
      "  return parts.join('/');\n"
      "}\n"
      "function load(name) {\n"
      "  if (loaded[name]) return loaded[name].exports;\n"
      "  if (!modules[name]) throw new Error('xterm.js has no module ' + name);\n"
      "  var module = {exports: {}};\n"
      "  loaded[name] = module;\n"
      "  modules[name].call(module.exports, function (required) {\n"
      "    return load(resolve(name, required));\n"
      "  }, module, module.exports);\n"
      "  return module.exports;\n"
      "}\n"
      "window.Terminal = load('xterm');\n"
      "})();\n";
  return script;
}

bool BuildWebAssets(const std::string& title, const std::string& xterm_dir,
                    std::vector<WebAsset>& assets, std::string* error) {
  std::string xterm = JoinXtermModules(xterm_dir);
  if (xterm.empty()) {
    if (error != nullptr)
      *error = "xterm.js is not in " + xterm_dir + " (Debian's node-xterm installs it there)";
    return false;
  }
  assets.clear();
  assets.push_back({"/", "text/html; charset=utf-8", Page(title)});
  assets.push_back({"/orbinex.js", "text/javascript; charset=utf-8", Script()});
  assets.push_back({"/orbinex.css", "text/css; charset=utf-8", Style()});
  assets.push_back({"/xterm.js", "text/javascript; charset=utf-8", std::move(xterm)});
  assets.push_back(
      {"/xterm.css", "text/css; charset=utf-8", ReadWhole(fs::path(xterm_dir) / "xterm.css")});
  return true;
}

}  // namespace platform
