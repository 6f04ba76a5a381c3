// The files the web listener serves: the page (an 80 x 25 terminal with a
// status line, web/index.html in the source tree), its style and script, and
// the scripts it loads: xterm.js with its fit and WebGL addons, and
// zmodem.js, from the npm registry at the versions web/package-lock.json
// pins (tools/deps.sh installs them). The build lays them out in one
// directory beside the program (build/web), cmake --install puts it in
// share/orbinex/web; nothing is fetched from anywhere else at run time.
//
// What the page and the listener say to each other over the WebSocket is
// described in web/orbinex.js and web_listener.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct WebAsset {
  std::string path;  // "/", "/orbinex.js" ...
  std::string content_type;
  std::string body;
  std::string etag;  // a quoted digest of the body, for revalidation
};

inline constexpr std::string_view kWebLinePath = "/line";
inline constexpr std::string_view kWebSubprotocol = "orbinex";
// The reason of the close that tells the page the line is busy.
inline constexpr std::string_view kWebBusyReason = "busy";
// A binary message from the page: its first byte says what the rest is.
inline constexpr uint8_t kPageLineBytes = 0;     // bytes for the line, as they are
inline constexpr uint8_t kPageTransferOver = 1;  // a decimal count of the line's bytes

// Where this program's page is: beside the program (build/web in a build
// tree) or where it is installed (share/orbinex/web under the prefix); the
// installed place when neither holds it.
std::string WebPageDir();

// The page's files in dir (index.html served as "/", titled with title, and
// every .html, .js and .css file beside it by its name); false with a reason
// when dir holds no page.
bool LoadWebAssets(const std::string& title, const std::string& dir, std::vector<WebAsset>& assets,
                   std::string* error);

}  // namespace platform
