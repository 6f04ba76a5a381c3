// Callers' own programs in a real terminal (a tmux pane, UTF-8), one board
// serving them one after another: inetutils and netkit telnet, PuTTY's plink
// over telnet and SSH, OpenSSH, socat on the raw line, and a BBS client that
// wants code page 437 (tests/e2e/cp437_client.py) giving its terminal type
// or leaving the board to probe it, and on a telnet listener set to CP437.
// Each caller's screen is compared with the board's own screens as the
// console's driver draws them (the welcome screen and the main menu, boxes
// and block letters); its cursor and function keys at the name prompt are
// keys, not text; and a paste of a whole message (40 lines, more than the
// board's receive ring holds) is stored exactly, its é as the code page's
// character and its typographic quotes (characters the code page lacks)
// dropped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/console/text_screen.h"
#include "tests/e2e/e2e_support.h"
#include "tests/harness/shell_command.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

const std::string kNamePrompt = "What Is Your First & Last Name? ";
const std::string kPause = "Press Enter To Continue";
const std::string kMainMenuPrompt = " Select Option: ";

// A screen file as the console's driver draws it on a cleared screen: its
// rows as UTF-8, without their trailing blanks (as tmux gives them).
Rows DrawnScreen(const std::string& file) {
  std::ifstream in(std::string(ORBINEX_BOARD_DIR) + "/MENUS/" + file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bytes = bytes.substr(0, bytes.find('\x1a'));
  platform::TextScreen screen;
  screen.PutText(std::string_view(bytes));
  Rows rows;
  // The screen's rows count from 1; the cursor ends below the last.
  for (int row = 1; row < screen.CursorRow(); ++row)
    rows.push_back(platform::Cp437ToUtf8(screen.RowText(row)));
  return rows;
}

bool StartsWith(const Rows& rows, const Rows& top) {
  if (rows.size() < top.size()) return false;
  for (size_t i = 0; i < top.size(); ++i)
    if (rows[i] != top[i]) return false;
  return true;
}

bool HasRow(const Rows& rows, const std::string& wanted) {
  for (const std::string& row : rows)
    if (row == wanted) return true;
  return false;
}

// Whether a row holds the text (its trailing blanks aside: tmux gives rows
// without theirs).
bool ShowsText(const Rows& rows, const std::string& text) {
  const std::string shown = text.substr(0, text.find_last_not_of(' ') + 1);
  for (const std::string& row : rows)
    if (row.find(shown) != std::string::npos) return true;
  return false;
}

// The pane's rows, for a failure's message.
std::string Seen(const TmuxPane& pane) {
  std::string seen = "\n";
  for (const std::string& row : pane.Capture())
    seen += "|" + row + "\n";
  return seen;
}

bool Installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// What a caller in the pane does: keys, and waits on what the pane shows.
struct PaneCaller {
  TmuxPane& pane;
  void Keys(const std::string& keys) { pane.SendKeys(keys); }
  void Text(const std::string& text) { pane.SendKeys("-l " + TmuxPane::Quote(text)); }
  bool Until(const std::function<bool(const Rows&)>& condition) { return pane.WaitFor(condition); }
  bool Row(const std::string& row) {
    return Until([&](const Rows& rows) { return HasRow(rows, row); });
  }
  bool Shows(const std::string& text) {
    return Until([&](const Rows& rows) { return ShowsText(rows, text); });
  }
  // Enter at each pause until the main menu's prompt shows.
  bool EnterToMainMenu() {
    for (int i = 0; i < 6; ++i) {
      const Rows before = pane.Capture();
      Keys("Enter");
      if (!Until([&](const Rows& rows) {
            return rows != before && (ShowsText(rows, kMainMenuPrompt) || ShowsText(rows, kPause));
          })) {
        return false;
      }
      if (ShowsText(pane.Capture(), kMainMenuPrompt)) return true;
    }
    return false;
  }
};

struct Client {
  const char* name;
  const char* path;
  std::string program;  // must be installed for the row to run
  // The command run in the pane, given the board's listening ports.
  std::function<std::string(const std::vector<uint16_t>&, const TempDir&)> command;
  bool paste;
};

std::string Port(const std::vector<uint16_t>& ports, size_t i) {
  return std::to_string(ports[i]);
}

std::string Python(const std::string& port, const std::string& type) {
  return "python3 " + ShellQuoted(std::string(ORBINEX_SOURCE_DIR) + "/tests/e2e/cp437_client.py") +
         " 127.0.0.1 " + port + (type.empty() ? "" : " " + type);
}

const std::string kSshOptions =
    " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR"
    " -o PreferredAuthentications=none,password -o NumberOfPasswordPrompts=0 ";

// The board's host key's fingerprint, for plink's -hostkey.
std::string HostKeyFingerprint(const TempDir& dir) {
  std::string line;
  const std::string command =
      "ssh-keygen -l -E sha256 -f " + ShellQuoted(dir.File("SSHHOST.KEY")) + " 2>/dev/null";
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
      line += buffer;
    ::pclose(pipe);
  }
  const size_t at = line.find("SHA256:");
  return at == std::string::npos ? "" : line.substr(at, line.find(' ', at) - at);
}

// 40 lines of 70 characters, each with an é, the typographic quotes in each
// of the UTF-8 paste among them, and the text the message must then hold:
// the é as its CP437 character, the quotes (which CP437 has not) dropped.
void MessagePaste(std::string& pasted, std::string& stored) {
  for (int line = 0; line < 40; ++line) {
    std::string text;
    for (int i = 0; text.size() < 70; ++i)
      text += static_cast<char>('A' + (line + i) % 26);
    text.replace(10, 1, " ");
    text.replace(5, 1, "\x82");  // an é, typed in UTF-8 or CP437 as the client's own
    std::string quoted = text;
    for (int q = 0; q < 12; ++q)
      quoted.insert(12 + q * 7, q % 2 == 0 ? "\xE2\x80\x9C" : "\xE2\x80\x9D");
    quoted.replace(5, 1, "\xC3\xA9");
    pasted += quoted + "\n";
    stored += text + "\r\n";
  }
}

TEST(CallerTerminals, EachClientSeesTheScreensTypesKeysAndPastesAMessageWhole) {
  if (!TmuxPane::Installed()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  ASSERT_TRUE(e2e::LayOutBoard(dir));
  e2e::SetConfigLine(dir, "COM1DEV",
                     "TELNET 127.0.0.1:0 SSH 127.0.0.1:0 RAW 127.0.0.1:0 TELNET 127.0.0.1:0 CP437");
  UserRecord caller = e2e::StoredCaller();
  caller.ScreenType = 2;
  caller.ClearScreenChars = "\x1b[2J";
  e2e::StoreCaller(dir, caller);
  auto board = e2e::StartBoard(dir);
  ASSERT_TRUE(board) << dir.Read("orbinex.out");
  std::vector<uint16_t> ports;
  for (size_t i = 0; i < 4; ++i)
    ports.push_back(board->port(i));

  const Rows welcome = DrawnScreen("WELCOME.ANS");
  const Rows main_menu = DrawnScreen("MAINMENU.ANS");
  ASSERT_EQ(welcome.front().substr(0, 9), "╔══");
  std::string pasted;
  std::string stored;
  MessagePaste(pasted, stored);
  ASSERT_GT(pasted.size(), 4096u);

  const Client clients[] = {
      {"inetutils telnet", "telnet", "inetutils-telnet",
       [](const auto& p, const auto&) { return "inetutils-telnet 127.0.0.1 " + Port(p, 0); }, true},
      {"netkit telnet", "telnet", "telnet-ssl",
       [](const auto& p, const auto&) { return "telnet-ssl 127.0.0.1 " + Port(p, 0); }, false},
      {"PuTTY's plink", "telnet", "plink",
       [](const auto& p, const auto&) { return "plink -telnet -P " + Port(p, 0) + " 127.0.0.1"; },
       false},
      {"OpenSSH", "SSH", "ssh",
       [](const auto& p, const auto&) {
         return "ssh -tt -p " + Port(p, 1) + kSshOptions + "caller@127.0.0.1";
       },
       true},
      {"PuTTY's plink", "SSH", "plink",
       [](const auto& p, const auto& d) {
         return "plink -ssh -batch -P " + Port(p, 1) + " -hostkey " + HostKeyFingerprint(d) +
                " caller@127.0.0.1";
       },
       false},
      {"socat, probed", "raw", "socat",
       [](const auto& p, const auto&) { return "socat -,raw,echo=0 TCP:127.0.0.1:" + Port(p, 2); },
       true},
      {"a BBS client giving its type", "telnet", "python3",
       [](const auto& p, const auto&) { return Python(Port(p, 0), "ANSI-BBS"); }, true},
      {"a BBS client, probed", "telnet", "python3",
       [](const auto& p, const auto&) { return Python(Port(p, 0), ""); }, false},
      {"a BBS client on a listener set to CP437", "telnet", "python3",
       [](const auto& p, const auto&) { return Python(Port(p, 3), "xterm"); }, false},
  };

  for (const Client& client : clients) {
    const std::string name = std::string(client.name) + " (" + client.path + ")";
    if (!Installed(client.program)) {
      std::cout << "[ SKIPPED  ] " << name << ": " << client.program << " is not installed\n";
      continue;
    }
    // A caller who rings while the board still ends the last call hears the
    // busy line (or its program ends at once): it dials again.
    std::unique_ptr<TmuxPane> dialled;
    for (int attempt = 0; attempt < 25 && dialled == nullptr; ++attempt) {
      dialled = std::make_unique<TmuxPane>(client.command(ports, dir));
      const bool answered = dialled->WaitFor([](const Rows& rows) {
        return rows.empty() || ShowsText(rows, kNamePrompt) || ShowsText(rows, "busy");
      });
      if (!answered || !ShowsText(dialled->Capture(), kNamePrompt)) {
        dialled.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    }
    ASSERT_TRUE(dialled) << name << ": never answered";
    TmuxPane& pane = *dialled;
    PaneCaller c{pane};

    // Keys at the name prompt: Left erases, the others do nothing.
    c.Text("ann lex");
    ASSERT_TRUE(c.Row(kNamePrompt + "ann lex")) << name << Seen(pane);
    c.Keys("Left");
    ASSERT_TRUE(c.Row(kNamePrompt + "ann le")) << name << Seen(pane);
    c.Keys("Up Down Right Home End IC PPage NPage F1 F5 F12");
    c.Text("e");
    ASSERT_TRUE(c.Row(kNamePrompt + "ann lee")) << name << Seen(pane);
    c.Keys("Enter");
    ASSERT_TRUE(c.Shows("Password    ? ")) << name << Seen(pane);
    c.Text("PASS");
    ASSERT_TRUE(c.Shows("Password    ? ****")) << name << Seen(pane);
    c.Keys("Enter");

    // The welcome screen, whole, from the top.
    EXPECT_TRUE(c.Until([&](const Rows& rows) { return StartsWith(rows, welcome); }))
        << name << Seen(pane);
    ASSERT_TRUE(c.Shows(kPause)) << name << Seen(pane);
    ASSERT_TRUE(c.EnterToMainMenu()) << name << Seen(pane);
    EXPECT_TRUE(c.Until([&](const Rows& rows) { return StartsWith(rows, main_menu); }))
        << name << Seen(pane);

    if (client.paste) {
      c.Text("m");
      ASSERT_TRUE(c.Shows("Select Option or Press (ENTER) To Exit: ")) << name << Seen(pane);
      c.Text("e");
      ASSERT_TRUE(c.Shows("A Message To: ")) << name << Seen(pane);
      c.Keys("Enter");
      ASSERT_TRUE(c.Shows("Subject (14 Character Maximum): ")) << name << Seen(pane);
      c.Text("Paste");
      c.Keys("Enter");
      ASSERT_TRUE(c.Shows("Which Section (List = ?): ")) << name << Seen(pane);
      c.Text("1");
      c.Keys("Enter");
      ASSERT_TRUE(c.Shows("  Continue (Y/N)? ")) << name << Seen(pane);
      c.Text("y");
      ASSERT_TRUE(c.Shows(" 1: ")) << name << Seen(pane);
      pane.Paste(pasted);
      ASSERT_TRUE(c.Until([](const Rows& rows) {
        return !rows.empty() && ShowsText(rows, "Select Option: ") && !ShowsText(rows, " 1: ");
      })) << name
          << testing::PrintToString(pane.Capture());
      c.Text("s");
      ASSERT_TRUE(c.Shows("Select Option or Press (ENTER) To Exit: ")) << name << Seen(pane);
      bool found = false;
      for (const auto& entry : fs::directory_iterator(dir.File("MSGS")))
        found = found || dir.Read("MSGS/" + entry.path().filename().string()) == stored;
      EXPECT_TRUE(found) << name << ": no message holds the paste";
      c.Keys("Enter");
      ASSERT_TRUE(c.Shows(kMainMenuPrompt)) << name << Seen(pane);
    }
    c.Text("g");
    ASSERT_TRUE(c.Shows("Disconnect, are you sure (Y/N)? ")) << name << Seen(pane);
    c.Text("y");
    ASSERT_TRUE(c.Shows("Leave any comments (Y/N)? ")) << name << Seen(pane);
    c.Text("n");
    // The board hangs up: the client ends, and its pane with it.
    EXPECT_TRUE(c.Until([](const Rows& rows) { return rows.empty(); })) << name << Seen(pane);
  }
}

}  // namespace
