// Headless Chromium driven through its DevTools protocol, for the end-to-end
// tests of callers in a web browser. The browser runs with a fresh profile in
// a temporary directory, without network services of its own, and speaks the
// protocol over a pipe (--remote-debugging-pipe: JSON messages, each ended by
// a NUL, on its descriptors 3 and 4), so no port is opened for it. Keys are
// typed as key events, which reach the page as a person's keys do.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/harness/temp_dir.h"

// Bytes as base64, as the protocol and a page's atob() take them.
std::string Base64Encode(const std::string& bytes);

class Chromium {
 public:
  Chromium() = default;
  ~Chromium();
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

  // Starts the browser; false with the reason when it cannot be started on
  // this machine (not installed, or it does not answer).
  bool Start(std::string* why);

  struct Tab {
    std::string target;
    std::string session;
  };
  // A new tab showing url; preload, when given, runs in the page before any
  // of the page's own scripts.
  std::optional<Tab> Open(const std::string& url, const std::string& preload = "");
  // Closes the tab, as a person closing it does.
  bool Close(const Tab& tab);

  // The value of a JavaScript expression in the tab (a promise is awaited);
  // nothing when it threw or the browser did not answer.
  std::optional<nlohmann::json> Evaluate(const Tab& tab, const std::string& expression);
  // Waits until the expression is true.
  bool WaitUntil(const Tab& tab, const std::string& expression,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  // Types text (printable characters, "\r" for Enter) as key events.
  bool Type(const Tab& tab, const std::string& text);
  // Presses a named key: "Enter", "Backspace", "ArrowUp", "F1" ...
  bool Press(const Tab& tab, const std::string& key);
  // The tab's page as a PNG; with a selector, only the element's box.
  std::optional<std::string> Screenshot(const Tab& tab, const std::string& selector = "");
  // Shows the page in a window of this size in CSS pixels, scale device
  // pixels to one (a phone's, with mobile).
  bool SetWindow(const Tab& tab, int width, int height, double scale = 1, bool mobile = false);
  // Takes the page's downloads into dir, under the names the page gives.
  bool SaveDownloadsIn(const std::string& dir);
  // Gives the file input the selector names these files, as a person
  // choosing them in the browser's file picker does.
  bool ChooseFiles(const Tab& tab, const std::string& selector,
                   const std::vector<std::string>& paths);
  // Goes to another page in the same tab.
  bool Navigate(const Tab& tab, const std::string& url);

  // One protocol command (in the tab's session, when given) and its result.
  std::optional<nlohmann::json> Call(const std::string& method, nlohmann::json params,
                                     const std::string& session = "");

 private:
  bool KeyEvent(const Tab& tab, const nlohmann::json& params);

  TempDir profile_;
  pid_t pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  std::string received_;
  int next_id_ = 1;
};
