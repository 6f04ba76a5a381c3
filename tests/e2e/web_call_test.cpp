// The built program with a telnet and a web listener on its one line, called
// from a real headless Chromium: the page loads, a caller registers, sees the
// welcome screen's box drawing in its colours, reads a message and says
// goodbye; a second tab during the call hears busy; closing the tab hangs up.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/lines/virtual_modem.h"
#include "tests/e2e/e2e_support.h"
#include "tests/harness/chromium.h"
#include "tests/harness/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using e2e::AnswerKey;
using e2e::AnswerLine;
using nlohmann::json;

const std::string kNamePrompt = "What Is Your First & Last Name? ";
const std::string kMainMenu = " Select Option: ";
const std::string kMessageMenu = " Select Option or Press (ENTER) To Exit: ";
const std::string kContinue = "Press Enter To Continue ";

// Runs in each page before its own scripts: what arrives on the page's
// WebSocket is kept, so a test reads what the caller was sent.
const std::string kRecorder = R"(
(function () {
  window.received = '';
  var Original = window.WebSocket;
  function Recording(url, protocols) {
    var socket = new Original(url, protocols);
    socket.addEventListener('message', function (event) {
      if (typeof event.data === 'string') window.received += event.data;
    });
    return socket;
  }
  Recording.prototype = Original.prototype;
  ['CONNECTING', 'OPEN', 'CLOSING', 'CLOSED'].forEach(function (k) { Recording[k] = Original[k]; });
  window.WebSocket = Recording;
})();
)";

// A caller at a browser tab, for the shared call steps (e2e_support.h):
// keys typed as key events, and what the page was sent read back.
class BrowserCaller {
 public:
  BrowserCaller(Chromium& browser, Chromium::Tab tab) : browser_(browser), tab_(std::move(tab)) {}

  void Type(const std::string& keys) { browser_.Type(tab_, keys); }
  bool WaitFor(const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (;;) {
      const size_t at = printed_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (std::chrono::steady_clock::now() > until) return false;
      const auto got =
          browser_.Evaluate(tab_, "(function () { var r = window.received; return [r.substring(" +
                                      std::to_string(js_length_) + "), r.length]; })()");
      // Until the page has loaded there is nothing to read.
      const bool some = got && got->is_array() && !(*got)[0].get<std::string>().empty();
      if (some) {
        printed_ += (*got)[0].get<std::string>();
        js_length_ = (*got)[1].get<size_t>();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  const std::string& printed() const { return printed_; }
  const Chromium::Tab& tab() const { return tab_; }

 private:
  Chromium& browser_;
  Chromium::Tab tab_;
  std::string printed_;
  size_t seen_ = 0;
  size_t js_length_ = 0;
};

struct WebBoard {
  WebBoard() {
    e2e::LayOutBoard(dir, telnet_port);
    // No pause after the connect result: the tests stay short.
    e2e::SetConfigLine(dir, "MDMDELY", "0");
    e2e::SetConfigLine(dir, "COM1DEV",
                       "TELNET 127.0.0.1:" + std::to_string(telnet_port) +
                           " WEB 127.0.0.1:" + std::to_string(web_port));
  }
  void Start() {
    board = e2e::StartBoard(dir, telnet_port);
    for (int i = 0; i < 500 && board != nullptr && !e2e::Listening(web_port); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  bool up() const { return board != nullptr && board->running() && e2e::Listening(web_port); }
  std::string page() const { return "http://127.0.0.1:" + std::to_string(web_port) + "/"; }

  TempDir dir;
  const uint16_t telnet_port = e2e::FreePort();
  const uint16_t web_port = e2e::FreePort();
  std::unique_ptr<e2e::Child> board;
};

std::string StatusOf(Chromium& browser, const Chromium::Tab& tab) {
  const auto state = browser.Evaluate(tab, "document.getElementById('status').dataset.state");
  return state && state->is_string() ? state->get<std::string>() : "";
}

// The terminal's visible rows as text.
std::vector<std::string> Rows(Chromium& browser, const Chromium::Tab& tab) {
  const auto rows = browser.Evaluate(tab, R"((function () {
    var b = window.orbinexTerminal._core.buffer, rows = [];
    for (var y = 0; y < 25; ++y) rows.push(b.translateBufferLineToString(b.ydisp + y, true));
    return rows; })())");
  std::vector<std::string> out;
  if (rows && rows->is_array())
    for (const json& row : *rows)
      out.push_back(row.get<std::string>());
  return out;
}

int RowStarting(const std::vector<std::string>& rows, const std::string& start) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].starts_with(start)) return static_cast<int>(i);
  return -1;
}

// How many pixels of the screenshot, within the terminal's row, are (nearly)
// the colour: the screenshot is drawn on a canvas in the page and read back.
int PixelsOfColour(Chromium& browser, const Chromium::Tab& tab, const std::string& png, int row,
                   uint32_t rgb) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string base64;
  for (size_t i = 0; i < png.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(png[i]) << 16;
    if (i + 1 < png.size()) n |= static_cast<uint8_t>(png[i + 1]) << 8;
    if (i + 2 < png.size()) n |= static_cast<uint8_t>(png[i + 2]);
    base64 += kAlphabet[(n >> 18) & 63];
    base64 += kAlphabet[(n >> 12) & 63];
    base64 += i + 1 < png.size() ? kAlphabet[(n >> 6) & 63] : '=';
    base64 += i + 2 < png.size() ? kAlphabet[n & 63] : '=';
  }
  // The page's own rules allow no data: images; a bitmap made from the
  // bytes is no image load.
  const std::string script =
      "(function () {\n"
      "  var text = atob('" +
      base64 +
      "'), bytes = new Uint8Array(text.length);\n"
      "  for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);\n"
      "  return createImageBitmap(new Blob([bytes], {type: 'image/png'})).then(function (image) {\n"
      "    var canvas = document.createElement('canvas');\n"
      "    canvas.width = image.width; canvas.height = image.height;\n"
      "    var g = canvas.getContext('2d'); g.drawImage(image, 0, 0);\n"
      "    var screen = document.querySelector('.xterm-screen').getBoundingClientRect();\n"
      "    var ratio = window.devicePixelRatio, height = screen.height / 25;\n"
      "    var top = Math.round((screen.top + " +
      std::to_string(row) +
      " * height) * ratio);\n"
      "    var data = g.getImageData(Math.round(screen.left * ratio), top,\n"
      "        Math.round(screen.width * ratio), Math.round(height * ratio)).data, n = 0;\n"
      "    for (var i = 0; i < data.length; i += 4)\n"
      "      if (Math.abs(data[i] - " +
      std::to_string((rgb >> 16) & 0xFF) + ") < 24 && Math.abs(data[i + 1] - " +
      std::to_string((rgb >> 8) & 0xFF) + ") < 24 && Math.abs(data[i + 2] - " +
      std::to_string(rgb & 0xFF) +
      ") < 24) ++n;\n"
      "    return n;\n"
      "  });\n"
      "})()";
  const auto count = browser.Evaluate(tab, script);
  return count && count->is_number() ? count->get<int>() : -1;
}

// The browser, or the reason it cannot run here.
std::unique_ptr<Chromium> StartBrowser(std::string* why) {
  auto browser = std::make_unique<Chromium>();
  if (!browser->Start(why)) return nullptr;
  return browser;
}

bool Usable() {
  return fs::exists(fs::path(ORBINEX_BOARD_DIR) / "ORBI.CNF");
}

TEST(WebCall, ACallerInABrowserRegistersSeesTheWelcomeScreenReadsAMessageAndSaysGoodbye) {
  if (!Usable()) GTEST_SKIP() << "no starter board";
  std::string why;
  auto browser = StartBrowser(&why);
  if (browser == nullptr) GTEST_SKIP() << "chromium cannot start here: " << why;
  WebBoard b;
  e2e::StoreMessage(b.dir, "WELCOME", "Welcome to the board, callers in browsers too.");
  b.Start();
  ASSERT_TRUE(b.up()) << b.dir.Read("orbinex.out");

  auto tab = browser->Open(b.page(), kRecorder);
  ASSERT_TRUE(tab);
  ASSERT_TRUE(browser->WaitUntil(*tab, "document.title === 'Orbinex'"));
  BrowserCaller caller(*browser, *tab);
  ASSERT_TRUE(caller.WaitFor(kNamePrompt)) << caller.printed() << StatusOf(*browser, *tab);
  EXPECT_EQ(StatusOf(*browser, *tab), "connected");
  EXPECT_TRUE(browser->WaitUntil(*tab,
                                 "document.getElementById('status').textContent === "
                                 "'Connected'"));

  // Registration on a PC with colour graphics, up to the welcome screen.
  ASSERT_TRUE(AnswerLine(caller, "wes web", "Your Name Is WES WEB (Y/N)? ")) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, 'y', "Select Password : ")) << caller.printed();
  ASSERT_TRUE(AnswerLine(caller, "Browse9", "Once more please: ", '*')) << caller.printed();
  ASSERT_TRUE(AnswerLine(caller, "Browse9", "Do you want hotkeys (Y/N)? ", '*'))
      << caller.printed();
  // The caller's Backspace reaches the board as 8 and erases the typed key.
  caller.Type("x");
  ASSERT_TRUE(caller.WaitFor("x"));
  browser->Press(caller.tab(), "Backspace");
  ASSERT_TRUE(caller.WaitFor("\x08 \x08")) << caller.printed();
  ASSERT_TRUE(AnswerLine(caller, "y", "IBM Compatible Computer (Y/N)? ")) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, 'y', "Select Option: ")) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, '2', "Prompt bell (Y/N)? ")) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, 'n', "Phone Number (XXX-XXX-XXXX): ")) << caller.printed();
  ASSERT_TRUE(e2e::TypeShown(caller, "5550100199") && caller.WaitFor(" Correct (Y/N)? "));
  ASSERT_TRUE(AnswerKey(caller, 'y', "Street Address? ")) << caller.printed();
  ASSERT_TRUE(AnswerLine(caller, "1 orbit street", " Correct (Y/N)? ")) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, 'y', "City, State (XX), Zip? ")) << caller.printed();
  ASSERT_TRUE(AnswerLine(caller, "testville, tx 75001", " Correct (Y/N)? ")) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, 'y', kMessageMenu)) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, '\r', kContinue)) << caller.printed();

  // The welcome screen, as the terminal holds it and as it shows.
  ASSERT_TRUE(
      browser->WaitUntil(*tab,
                         "window.orbinexTerminal._core.buffer.translateBufferLineToString("
                         "window.orbinexTerminal._core.buffer.ydisp, true).indexOf('╔') === 0"));
  const std::vector<std::string> rows = Rows(*browser, *tab);
  const int top = RowStarting(rows, "╔══════");
  const int title = RowStarting(rows, "║                      A  single-line  bulletin  board");
  ASSERT_GE(top, 0) << testing::PrintToString(rows);
  ASSERT_GT(title, top);
  EXPECT_TRUE(rows[static_cast<size_t>(top)].ends_with("═╗"));
  EXPECT_GE(RowStarting(rows, "╚══════"), title);
  EXPECT_GE(RowStarting(rows, "║  ■ Messages  public sections"), title);
  EXPECT_NE(rows[static_cast<size_t>(top) + 1].find("███"), std::string::npos);
  const auto png = browser->Screenshot(*tab);
  ASSERT_TRUE(png);
  if (const char* keep = std::getenv("ORBINEX_WEB_SCREENSHOT"))
    std::ofstream(keep, std::ios::binary) << *png;
  // The box's line in bright blue and the board's motto in bright yellow, as
  // the PC shows them; no yellow in the box's line.
  EXPECT_GT(PixelsOfColour(*browser, *tab, *png, top, 0x5555FF), 200);
  EXPECT_GT(PixelsOfColour(*browser, *tab, *png, title, 0xFFFF55), 100);
  EXPECT_EQ(PixelsOfColour(*browser, *tab, *png, top, 0xFFFF55), 0);
  EXPECT_GT(PixelsOfColour(*browser, *tab, *png, top + 1, 0xFFFFFF), 100);

  ASSERT_TRUE(AnswerKey(caller, '\r', kContinue)) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, '\r', kContinue)) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, '\r', "Checking Your Mailbox - ")) << caller.printed();
  ASSERT_TRUE(caller.WaitFor(kMainMenu)) << caller.printed();

  // A second tab during the call hears busy.
  {
    auto second = browser->Open(b.page(), kRecorder);
    ASSERT_TRUE(second);
    EXPECT_TRUE(browser->WaitUntil(*second,
                                   "document.getElementById('status').dataset.state "
                                   "=== 'busy'"))
        << StatusOf(*browser, *second);
    const auto heard = browser->Evaluate(*second, "window.received");
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->get<std::string>(), platform::kBusyLine);
    EXPECT_TRUE(
        browser->WaitUntil(*second, "document.getElementById('status').textContent === 'Busy'"));
    browser->Close(*second);
  }

  // The call goes on: a message read, and goodbye.
  ASSERT_TRUE(AnswerKey(caller, 'm', kMessageMenu)) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, 'a', " Begin with which message? ")) << caller.printed();
  ASSERT_TRUE(AnswerLine(caller, "1", "(R)eply  -> ")) << caller.printed();
  EXPECT_NE(caller.printed().find("Welcome to the board, callers in browsers too.\r\n"),
            std::string::npos)
      << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, '\r', kMessageMenu)) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, '\r', kMainMenu)) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, 'g', "Disconnect, are you sure (Y/N)? ")) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, 'y', "Leave any comments (Y/N)? ")) << caller.printed();
  caller.Type("n");
  EXPECT_TRUE(browser->WaitUntil(*tab,
                                 "document.getElementById('status').dataset.state === "
                                 "'hung-up'"))
      << StatusOf(*browser, *tab);
  EXPECT_TRUE(
      browser->WaitUntil(*tab, "document.getElementById('status').textContent === 'Hung up'"));

  // The call was saved as it ended.
  for (int i = 0;
       i < 250 && b.dir.Read("USERS/USERIDS.BBS").find("\x07WES WEB") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(b.dir.Read("USERS/USERIDS.BBS").find("\x07WES WEB"), std::string::npos);
}

TEST(WebCall, ClosingTheTabHangsUpAndTheNextCallerGetsIn) {
  if (!Usable()) GTEST_SKIP() << "no starter board";
  std::string why;
  auto browser = StartBrowser(&why);
  if (browser == nullptr) GTEST_SKIP() << "chromium cannot start here: " << why;
  WebBoard b;
  b.Start();
  ASSERT_TRUE(b.up()) << b.dir.Read("orbinex.out");
  {
    auto tab = browser->Open(b.page(), kRecorder);
    ASSERT_TRUE(tab);
    BrowserCaller caller(*browser, *tab);
    ASSERT_TRUE(caller.WaitFor(kNamePrompt)) << caller.printed();
    ASSERT_TRUE(e2e::TypeShown(caller, "half way")) << caller.printed();
    ASSERT_TRUE(browser->Close(*tab));
  }
  // The line is free again: a telnet caller gets the name prompt, not busy.
  e2e::TelnetClient next(b.telnet_port);
  EXPECT_TRUE(next.WaitFor(kNamePrompt)) << next.printed();
  EXPECT_EQ(next.printed().find("busy"), std::string::npos) << next.printed();
}

}  // namespace
