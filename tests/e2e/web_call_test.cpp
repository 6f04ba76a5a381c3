// The built program with a telnet and a web listener on its one line, called
// from a real headless Chromium: the page loads, a caller registers, sees the
// welcome screen's box drawing and block letters whole, in the PC's colours
// and as the stored pictures of the welcome screen and main menu show them
// (tests/e2e/web_screens; ORBINEX_UPDATE_WEB_SCREENS=1 writes them anew),
// downloads and uploads a file of every byte value with ZMODEM through the
// board's DSZ.COM and cancels an upload, reads a message and says goodbye; a
// second tab during the call hears busy. The page fits windows of any size,
// a phone's too; closing the tab or leaving the page hangs up. A long paste
// reaches the line whole.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/ansi_driver.h"
#include "platform/console/pc_palette.h"
#include "platform/lines/virtual_modem.h"
#include "platform/lines/web_listener.h"
#include "tests/e2e/e2e_support.h"
#include "tests/harness/chromium.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using e2e::AnswerKey;
using e2e::AnswerLine;
using nlohmann::json;

const std::string kNamePrompt = "What Is Your First & Last Name? ";
const std::string kMainMenu = " Select Option: ";
const std::string kMessageMenu = " Select Option or Press (ENTER) To Exit: ";
const std::string kContinue = "Press Enter To Continue ";
const std::string kFileMenu = "Select Option: ";
const std::string kProtocolPrompt = " Select Option or Press (ENTER) To Exit: ";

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
    var b = window.orbinexTerminal.buffer.active, rows = [];
    for (var y = 0; y < 25; ++y) rows.push(b.getLine(b.viewportY + y).translateToString(true));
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

// A script's promise that decodes PNGs into pixels in the page (the page's
// own rules allow no data: images; a bitmap made from the bytes is no image
// load): pixels(i) holds the i-th image's RGBA bytes, width(i) and height(i)
// its size; body runs with them and its value is the promise's.
std::string WithPixels(const std::vector<std::string>& pngs, const std::string& body) {
  std::string list;
  for (const std::string& png : pngs)
    list += (list.empty() ? "'" : ", '") + Base64Encode(png) + "'";
  return "(function () {\n"
         "  function bitmap(text) {\n"
         "    var bytes = atob(text), array = new Uint8Array(bytes.length);\n"
         "    for (var i = 0; i < bytes.length; ++i) array[i] = bytes.charCodeAt(i);\n"
         "    return createImageBitmap(new Blob([array], {type: 'image/png'}));\n"
         "  }\n"
         "  return Promise.all([" +
         list +
         "].map(bitmap)).then(function (images) {\n"
         "    function width(i) { return images[i].width; }\n"
         "    function height(i) { return images[i].height; }\n"
         "    function pixels(i) {\n"
         "      var canvas = document.createElement('canvas');\n"
         "      canvas.width = width(i); canvas.height = height(i);\n"
         "      var g = canvas.getContext('2d'); g.drawImage(images[i], 0, 0);\n"
         "      return g.getImageData(0, 0, width(i), height(i)).data;\n"
         "    }\n" +
         body +
         "\n  });\n"
         "})()";
}

// How many pixels of the terminal's row, in a picture of the terminal, are
// (nearly) the colour.
int PixelsOfColour(Chromium& browser, const Chromium::Tab& tab, const std::string& png, int row,
                   uint32_t rgb) {
  const auto count = browser.Evaluate(
      tab,
      WithPixels({png},
                 "var data = pixels(0), w = width(0), cell = height(0) / 25, n = 0;\n"
                 "for (var y = Math.round(" +
                     std::to_string(row) + " * cell); y < Math.round(" + std::to_string(row + 1) +
                     " * cell); ++y)\n"
                     "  for (var x = 0; x < w; ++x) {\n"
                     "    var i = (y * w + x) * 4;\n"
                     "    if (Math.abs(data[i] - " +
                     std::to_string((rgb >> 16) & 0xFF) + ") < 24 && Math.abs(data[i + 1] - " +
                     std::to_string((rgb >> 8) & 0xFF) + ") < 24 && Math.abs(data[i + 2] - " +
                     std::to_string(rgb & 0xFF) +
                     ") < 24) ++n;\n"
                     "  }\n"
                     "return n;"));
  return count && count->is_number() ? count->get<int>() : -1;
}

// Black pixels down the middle of two block characters one above the other
// (row and row + 1, column col), in a picture of the terminal: a gap
// between the rows shows as black.
int GapPixels(Chromium& browser, const Chromium::Tab& tab, const std::string& png, int row,
              int col) {
  const auto count = browser.Evaluate(
      tab,
      WithPixels({png},
                 "var data = pixels(0), w = width(0), cell = height(0) / 25, n = 0;\n"
                 "var x = Math.round((" +
                     std::to_string(col) +
                     " + 0.5) * w / 80);\n"
                     "for (var y = Math.round(" +
                     std::to_string(row) + " * cell); y < Math.round(" + std::to_string(row + 2) +
                     " * cell); ++y) {\n"
                     "  var i = (y * w + x) * 4;\n"
                     "  if (data[i] + data[i + 1] + data[i + 2] < 60) ++n;\n"
                     "}\n"
                     "return n;"));
  return count && count->is_number() ? count->get<int>() : -1;
}

// The picture of the terminal against the stored one of that name: the
// pixels that differ (by more than antialiasing does), and how many there
// are; -1 differing when the sizes differ or there is no stored picture.
std::pair<int, int> DifferenceFromStored(Chromium& browser, const Chromium::Tab& tab,
                                         const std::string& png, const std::string& name) {
  const std::string stored = std::string(ORBINEX_SOURCE_DIR) + "/tests/e2e/web_screens/" + name;
  if (std::getenv("ORBINEX_UPDATE_WEB_SCREENS") != nullptr)
    std::ofstream(stored, std::ios::binary | std::ios::trunc) << png;
  std::ifstream in(stored, std::ios::binary);
  if (!in) return {-1, 0};
  const std::string reference((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
  const auto count = browser.Evaluate(
      tab, WithPixels({png, reference},
                      "if (width(0) !== width(1) || height(0) !== height(1)) return [-1, 0];\n"
                      "var a = pixels(0), b = pixels(1), n = 0;\n"
                      "for (var i = 0; i < a.length; i += 4)\n"
                      "  if (Math.abs(a[i] - b[i]) > 48 || Math.abs(a[i + 1] - b[i + 1]) > 48 ||\n"
                      "      Math.abs(a[i + 2] - b[i + 2]) > 48) ++n;\n"
                      "return [n, a.length / 4];"));
  if (!count || !count->is_array()) return {-1, 0};
  return {(*count)[0].get<int>(), (*count)[1].get<int>()};
}

// The terminal as it shows, its cursor held steady for the picture.
std::string TerminalPicture(Chromium& browser, const Chromium::Tab& tab) {
  browser.Evaluate(tab, "window.orbinexTerminal.options.cursorBlink = false");
  const auto png = browser.Screenshot(tab, ".xterm-screen");
  return png ? *png : "";
}

// A picture of the terminal matches the stored one: under 0.1% of its
// pixels differ (a gap between rows, a bold face or a wrong colour
// changes more); when it does not, the picture is left for a look.
void ExpectLikeStored(Chromium& browser, const Chromium::Tab& tab, const std::string& png,
                      const std::string& name, const TempDir& dir) {
  const auto [differing, total] = DifferenceFromStored(browser, tab, png, name);
  const bool like = differing >= 0 && differing * 1000 < total;
  if (!like) std::ofstream(dir.File(name), std::ios::binary) << png;
  EXPECT_TRUE(like) << name << ": " << differing << " of " << total
                    << " pixels differ; this one is in " << dir.File(name);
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

// The terminal's colours: ANSI colour n shows as the PC colour the console's
// driver gives it, bright as that colour's bright one.
void ExpectThePcsColours(Chromium& browser, const Chromium::Tab& tab) {
  const auto theme = browser.Evaluate(tab, "window.orbinexTerminal.options.theme");
  ASSERT_TRUE(theme && theme->is_object());
  const char* names[8] = {"black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};
  const auto hex = [](uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb));
    return std::string(text);
  };
  for (int n = 0; n < 8; ++n) {
    std::string bright = std::string("bright") + names[n];
    bright[6] = static_cast<char>(bright[6] - 'a' + 'A');
    EXPECT_EQ((*theme).value(names[n], ""), hex(platform::kPcPalette[platform::kAnsiToPc[n]]))
        << names[n];
    EXPECT_EQ((*theme).value(bright, ""), hex(platform::kPcPalette[platform::kAnsiToPc[n] + 8]))
        << bright;
  }
}

bool Visible(Chromium& browser, const Chromium::Tab& tab, const std::string& id) {
  return browser.WaitUntil(tab, "!document.getElementById('" + id + "').hidden");
}

std::string TransferWord(Chromium& browser, const Chromium::Tab& tab) {
  const auto text = browser.Evaluate(tab, "document.getElementById('transfer-text').textContent");
  return text && text->is_string() ? text->get<std::string>() : "";
}

// The file the browser saved in dir under name, once it is whole.
std::string Saved(const TempDir& dir, const std::string& name, size_t size) {
  for (int i = 0; i < 500; ++i) {
    std::error_code error;
    if (fs::file_size(dir.File(name), error) == size && !error) return dir.Read(name);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "";
}

TEST(WebCall, ACallerInABrowserRegistersSeesTheScreensMovesFilesReadsAMessageAndSaysGoodbye) {
  if (!Usable()) GTEST_SKIP() << "no starter board";
  std::string why;
  auto browser = StartBrowser(&why);
  if (browser == nullptr) GTEST_SKIP() << "chromium cannot start here: " << why;
  WebBoard b;
  e2e::StoreMessage(b.dir, "WELCOME", "Welcome to the board, callers in browsers too.");
  const std::string every = e2e::EveryByte();
  e2e::AddDownload(b.dir, "EVERY.BIN", every);
  b.Start();
  ASSERT_TRUE(b.up()) << b.dir.Read("orbinex.out");
  TempDir downloads;
  ASSERT_TRUE(browser->SaveDownloadsIn(downloads.path()));

  auto tab = browser->Open(b.page(), kRecorder);
  ASSERT_TRUE(tab);
  ASSERT_TRUE(browser->WaitUntil(*tab, "document.title === 'Orbinex'"));
  BrowserCaller caller(*browser, *tab);
  ASSERT_TRUE(caller.WaitFor(kNamePrompt)) << caller.printed() << StatusOf(*browser, *tab);
  EXPECT_EQ(StatusOf(*browser, *tab), "connected");
  EXPECT_TRUE(browser->WaitUntil(*tab,
                                 "document.getElementById('status').textContent === "
                                 "'Connected'"));
  ExpectThePcsColours(*browser, *tab);

  // Registration on a PC with colour graphics, up to the welcome screen.
  // The browser's cursor and function keys are keys, never text: Left
  // erases, the rest do nothing.
  ASSERT_TRUE(e2e::TypeShown(caller, "wes webx")) << caller.printed();
  browser->Press(caller.tab(), "ArrowLeft");
  ASSERT_TRUE(caller.WaitFor("\x08 \x08")) << caller.printed();
  for (const char* key : {"ArrowUp", "ArrowRight", "Home", "End", "F1"})
    browser->Press(caller.tab(), key);
  caller.Type("\r");
  ASSERT_TRUE(caller.WaitFor("\r\nYour Name Is WES WEB (Y/N)? ")) << caller.printed();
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
  ASSERT_TRUE(browser->WaitUntil(
      *tab,
      "window.orbinexTerminal.buffer.active.getLine(window.orbinexTerminal.buffer.active."
      "viewportY).translateToString(true).indexOf('╔') === 0"));
  const std::vector<std::string> rows = Rows(*browser, *tab);
  const int top = RowStarting(rows, "╔══════");
  const int title = RowStarting(rows, "║                      A  single-line  bulletin  board");
  ASSERT_GE(top, 0) << testing::PrintToString(rows);
  ASSERT_GT(title, top);
  EXPECT_TRUE(rows[static_cast<size_t>(top)].ends_with("═╗"));
  EXPECT_GE(RowStarting(rows, "╚══════"), title);
  EXPECT_GE(RowStarting(rows, "║  ■ Messages  public sections"), title);
  EXPECT_NE(rows[static_cast<size_t>(top) + 1].find("███"), std::string::npos);
  const std::string welcome = TerminalPicture(*browser, *tab);
  ASSERT_FALSE(welcome.empty());
  // The box's line in bright blue and the board's motto in bright yellow, as
  // the PC shows them; no yellow in the box's line.
  EXPECT_GT(PixelsOfColour(*browser, *tab, welcome, top, 0x5555FF), 200);
  EXPECT_GT(PixelsOfColour(*browser, *tab, welcome, title, 0xFFFF55), 100);
  EXPECT_EQ(PixelsOfColour(*browser, *tab, welcome, top, 0xFFFF55), 0);
  EXPECT_GT(PixelsOfColour(*browser, *tab, welcome, top + 1, 0xFFFFFF), 100);
  // The block letters' cells meet without a gap between the rows.
  const auto blocks = browser->Evaluate(*tab, R"((function () {
    var b = window.orbinexTerminal.buffer.active, pairs = [];
    for (var y = 0; y + 1 < 25; ++y)
      for (var x = 0; x < 80; ++x)
        if (b.getLine(b.viewportY + y).getCell(x).getChars() === '█' &&
            b.getLine(b.viewportY + y + 1).getCell(x).getChars() === '█') pairs.push([y, x]);
    return pairs; })())");
  ASSERT_TRUE(blocks && blocks->is_array() && !blocks->empty()) << testing::PrintToString(rows);
  for (const json& at : *blocks)
    EXPECT_EQ(GapPixels(*browser, *tab, welcome, at[0].get<int>(), at[1].get<int>()), 0)
        << "row " << at[0] << ", column " << at[1];
  ExpectLikeStored(*browser, *tab, welcome, "welcome.png", b.dir);

  ASSERT_TRUE(AnswerKey(caller, '\r', kContinue)) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, '\r', kContinue)) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, '\r', "Checking Your Mailbox - ")) << caller.printed();
  ASSERT_TRUE(caller.WaitFor(kMainMenu)) << caller.printed();
  ExpectLikeStored(*browser, *tab, TerminalPicture(*browser, *tab), "main-menu.png", b.dir);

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

  // A ZMODEM download through DSZ.COM, saved by the browser under its name.
  ASSERT_TRUE(AnswerKey(caller, 'f', kFileMenu)) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, 'd', kProtocolPrompt)) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, 'z', "File Name: ")) << caller.printed();
  ASSERT_TRUE(AnswerLine(caller, "every.bin", "File Name: ")) << caller.printed();
  ASSERT_TRUE(AnswerLine(caller, "", "(Y/N)? ")) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, 'y', "to cancel the download.\r\n")) << caller.printed();
  EXPECT_EQ(Saved(downloads, "EVERY.BIN", every.size()), every);
  EXPECT_TRUE(browser->WaitUntil(*tab,
                                 "document.getElementById('transfer-text').textContent === "
                                 "'Received EVERY.BIN (8,192 bytes)'"))
      << TransferWord(*browser, *tab);
  ASSERT_TRUE(caller.WaitFor(kFileMenu)) << caller.printed();

  // A ZMODEM upload of the same bytes, the file chosen in the page's picker.
  TempDir chosen;
  chosen.Write("UPLOAD.BIN", every);
  ASSERT_TRUE(AnswerKey(caller, 'u', kProtocolPrompt)) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, 'z', "File Name: ")) << caller.printed();
  ASSERT_TRUE(AnswerLine(caller, "upload.bin", "File Name: ")) << caller.printed();
  ASSERT_TRUE(AnswerLine(caller, "", "(Y/N)? ")) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, 'y', "to cancel the upload.\r\n")) << caller.printed();
  ASSERT_TRUE(Visible(*browser, *tab, "transfer-pick")) << TransferWord(*browser, *tab);
  EXPECT_EQ(TransferWord(*browser, *tab), "The board is ready for your files");
  ASSERT_TRUE(browser->ChooseFiles(*tab, "#transfer-files", {chosen.File("UPLOAD.BIN")}));
  ASSERT_TRUE(caller.WaitFor("Filename = UPLOAD.BIN")) << caller.printed();
  EXPECT_EQ(TransferWord(*browser, *tab), "Sent 8,192 bytes");
  ASSERT_TRUE(caller.WaitFor("Description -> ")) << caller.printed();
  ASSERT_TRUE(AnswerLine(caller, "every byte value", kFileMenu)) << caller.printed();
  EXPECT_EQ(b.dir.Read("FILES/UPLOADS/UPLOAD.BIN"), every);

  // An upload cancelled in the page as it begins: nothing arrives, and the
  // board's file menu comes back as text.
  std::string big(16 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>((i * 2654435761u) >> 13);
  chosen.Write("BIG.BIN", big);
  ASSERT_TRUE(AnswerKey(caller, 'u', kProtocolPrompt)) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, 'z', "File Name: ")) << caller.printed();
  ASSERT_TRUE(AnswerLine(caller, "big.bin", "File Name: ")) << caller.printed();
  ASSERT_TRUE(AnswerLine(caller, "", "(Y/N)? ")) << caller.printed();
  ASSERT_TRUE(AnswerKey(caller, 'y', "to cancel the upload.\r\n")) << caller.printed();
  ASSERT_TRUE(Visible(*browser, *tab, "transfer-pick")) << TransferWord(*browser, *tab);
  ASSERT_TRUE(browser->ChooseFiles(*tab, "#transfer-files", {chosen.File("BIG.BIN")}));
  const auto cancelled = browser->Evaluate(*tab, R"(new Promise(function (resolve) {
    (function look() {
      var word = document.getElementById('transfer-text').textContent;
      if (word.indexOf('Sending BIG.BIN') !== 0) return setTimeout(look, 1);
      document.getElementById('transfer-cancel').click();
      resolve(word);
    })(); }))");
  ASSERT_TRUE(cancelled && cancelled->is_string());
  EXPECT_EQ(TransferWord(*browser, *tab), "Cancelled");
  ASSERT_TRUE(caller.WaitFor(kFileMenu)) << caller.printed();
  EXPECT_FALSE(b.dir.Exists("FILES/UPLOADS/BIG.BIN"));
  ASSERT_TRUE(AnswerKey(caller, 'q', kMainMenu)) << caller.printed();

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

  // The call was saved as it ended, with its transfers.
  ASSERT_TRUE(WaitForFileText(b.dir.File("USERS/BOARDREC.BBS"), "* LOG *  :  WES WEB"));
  const std::string log = b.dir.Read("USERS/BOARDREC.BBS");
  EXPECT_NE(log.find(":  WES WEB DOWNLOADED EVERY.BIN   - ZMODEM\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(":  WES WEB UPLOADED UPLOAD.BIN - ZMODEM\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("BIG.BIN"), std::string::npos) << log;
  EXPECT_NE(b.dir.Read("USERS/USERIDS.BBS").find("\x07WES WEB"), std::string::npos);
}

struct Window {
  const char* name;
  int width;
  int height;
  double scale;  // device pixels to a CSS pixel
  bool mobile;
};

// The terminal fits the window whole, 80 x 25 in the font's own proportions,
// the cursor's row in view; and a page closed or left hangs up at once, so
// the next caller gets in.
TEST(WebCall, ThePageFitsAnyWindowAndHangsUpWhenClosedOrLeft) {
  if (!Usable()) GTEST_SKIP() << "no starter board";
  std::string why;
  auto browser = StartBrowser(&why);
  if (browser == nullptr) GTEST_SKIP() << "chromium cannot start here: " << why;
  WebBoard b;
  b.Start();
  ASSERT_TRUE(b.up()) << b.dir.Read("orbinex.out");

  const Window windows[] = {
      {"a desktop window", 1280, 800, 1, false},
      {"a small window", 520, 300, 1, false},
      {"a phone upright", 390, 844, 3, true},
      {"a phone on its side", 844, 390, 3, true},
      {"a phone with its keyboard up", 390, 400, 3, true},
  };
  const std::string fits = R"((function () {
    var term = window.orbinexTerminal, box = document.querySelector('.xterm-screen')
        .getBoundingClientRect(), view = window.visualViewport;
    var cell = box.height / 25, cursor = box.top + term.buffer.active.cursorY * cell;
    return {cols: term.cols, rows: term.rows, left: box.left, top: box.top, right: box.right,
      bottom: box.bottom, width: box.width, height: box.height, viewWidth: view.width,
      viewHeight: view.height, cursorTop: cursor, cursorBottom: cursor + cell,
      scrollWidth: document.documentElement.scrollWidth,
      scrollHeight: document.documentElement.scrollHeight};
  })())";
  struct Leave {
    const char* name;
    bool close;
  };
  double aspect = 0;
  for (const Leave leave :
       {Leave{"closing the tab", true}, Leave{"going to another page", false}}) {
    auto tab = browser->Open(b.page(), kRecorder);
    ASSERT_TRUE(tab);
    BrowserCaller caller(*browser, *tab);
    ASSERT_TRUE(caller.WaitFor(kNamePrompt)) << caller.printed();
    ASSERT_TRUE(e2e::TypeShown(caller, "half way")) << caller.printed();
    for (const Window& w : windows) {
      if (!leave.close) break;
      ASSERT_TRUE(browser->SetWindow(*tab, w.width, w.height, w.scale, w.mobile));
      // The page has followed the window once its box is the window's size.
      ASSERT_TRUE(browser->WaitUntil(*tab, "document.getElementById('board').style.width === '" +
                                               std::to_string(w.width) +
                                               "px' && document.getElementById('board').style"
                                               ".height === '" +
                                               std::to_string(w.height) + "px'"))
          << w.name;
      const auto got = browser->Evaluate(*tab, fits);
      ASSERT_TRUE(got && got->is_object()) << w.name;
      const json& f = *got;
      SCOPED_TRACE(std::string(w.name) + ": " + f.dump());
      EXPECT_EQ(f["cols"], 80);
      EXPECT_EQ(f["rows"], 25);
      EXPECT_GE(f["left"].get<double>(), 0);
      EXPECT_GE(f["top"].get<double>(), 0);
      EXPECT_LE(f["right"].get<double>(), f["viewWidth"].get<double>());
      EXPECT_LE(f["bottom"].get<double>(), f["viewHeight"].get<double>());
      EXPECT_LE(f["scrollWidth"].get<double>(), f["viewWidth"].get<double>());
      EXPECT_LE(f["scrollHeight"].get<double>(), f["viewHeight"].get<double>());
      EXPECT_GE(f["cursorTop"].get<double>(), 0);
      EXPECT_LE(f["cursorBottom"].get<double>(), f["viewHeight"].get<double>());
      // As large as it can be: one side of the window is nearly filled.
      EXPECT_TRUE(f["width"].get<double>() > 0.85 * f["viewWidth"].get<double>() ||
                  f["height"].get<double>() > 0.75 * f["viewHeight"].get<double>());
      // The font's proportions at every size, up to the rounding of a cell
      // to whole device pixels, which weighs most in a phone's small cells.
      const double ratio = f["width"].get<double>() / f["height"].get<double>();
      if (aspect == 0) aspect = ratio;
      EXPECT_NEAR(ratio, aspect, aspect * 0.12);
    }
    if (leave.close) {
      ASSERT_TRUE(browser->Close(*tab));
    } else {
      ASSERT_TRUE(browser->Navigate(*tab, "data:text/html,<p>elsewhere</p>"));
    }
    // The line is free again: a telnet caller gets the name prompt, not busy.
    e2e::TelnetClient next(b.telnet_port);
    EXPECT_TRUE(next.WaitFor(kNamePrompt)) << leave.name << next.printed();
    EXPECT_EQ(next.printed().find("busy"), std::string::npos) << leave.name << next.printed();
  }
}

// A paste far over the socket's message cap, into a page on a listener of
// its own whose line the test reads: it arrives whole, in order, as the
// PC's bytes, and the call stays up.
TEST(WebCall, ALongPasteReachesTheLineWhole) {
  std::string why;
  auto browser = StartBrowser(&why);
  if (browser == nullptr) GTEST_SKIP() << "chromium cannot start here: " << why;
  platform::WebListener listener({.port = 0, .page_dir = ORBINEX_WEB_DIR});
  ASSERT_TRUE(listener.Start(&why)) << why;
  auto tab = browser->Open("http://127.0.0.1:" + std::to_string(listener.Port()) + "/");
  ASSERT_TRUE(tab);
  pollfd ready{listener.ReadyFd(), POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 10000), 1);
  const auto call = listener.Accept();
  ASSERT_TRUE(call);
  const int line = call->fd;
  ASSERT_TRUE(browser->WaitUntil(*tab,
                                 "document.getElementById('status').dataset.state === "
                                 "'connected'"));
  // 40,000 lines of text, a box character and an accented letter in each:
  // 0.8 MB of the PC's bytes, fifty times the cap of a message.
  std::string pasted;
  std::string expected;
  for (int i = 0; i < 40000; ++i) {
    const std::string number = std::to_string(i);
    pasted += "line " + number + " ═ café ok\n";
    expected += "line " + number + " \xcd caf\x82 ok\r";
  }
  ASSERT_TRUE(
      browser->Evaluate(*tab, "window.orbinexTerminal.paste(" + json(pasted).dump() + "), true"));
  std::string got;
  while (got.size() < expected.size()) {
    pollfd p{line, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) break;
    char buffer[4096];
    const ssize_t n = recv(line, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "the first difference is at "
                               << std::mismatch(got.begin(), got.end(), expected.begin()).first -
                                      got.begin();
  EXPECT_EQ(StatusOf(*browser, *tab), "connected");
  close(line);
}

}  // namespace
