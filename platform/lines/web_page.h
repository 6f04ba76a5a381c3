// The files the web listener serves: the page (an 80 x 25 terminal with a
// status line), its script and style, and xterm.js. Everything comes from
// this program and the installed xterm.js (Debian's node-xterm: its CommonJS
// modules, joined here into one script with a small loader, since the
// browser build of the same release is not shipped whole); nothing is
// fetched from anywhere else, at build time or at run time.
//
// The page's script opens the WebSocket at /line on the page's own host,
// writes what arrives into the terminal and sends what the terminal gives
// for the caller's keys (web_terminal.h maps both on the board's side). Its
// status line says "Connecting", then "Connected"; when the socket closes,
// "Busy" if the board closed it with the reason "busy", otherwise "Hung up".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct WebAsset {
  std::string path;  // "/", "/orbinex.js" ...
  std::string content_type;
  std::string body;
};

inline constexpr std::string_view kWebLinePath = "/line";
inline constexpr std::string_view kWebSubprotocol = "orbinex";
// The reason of the close that tells the page the line is busy.
inline constexpr std::string_view kWebBusyReason = "busy";

// The page's files, titled with title; false with a reason when xterm.js
// is not in xterm_dir (the directory holding its xterm.js module).
bool BuildWebAssets(const std::string& title, const std::string& xterm_dir,
                    std::vector<WebAsset>& assets, std::string* error);

// xterm.js's modules under dir (the tests' modules left out) as one script
// that defines window.Terminal; empty when dir holds no xterm.js.
std::string JoinXtermModules(const std::string& dir);

}  // namespace platform
