#include "platform/lines/caller_terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/console/cp437.h"

namespace platform {
namespace {

using Clock = CallerTerminal::Clock;
using std::chrono::milliseconds;

// The board's corner, line and corner of a box and an "é", and what a UTF-8
// terminal must get for them.
const std::string kBoardBox = "\xC9\xCD\xBB\x82";
const std::string kUtf8Box = "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xC3\xA9";

// One thing that happens to a call while its terminal is told apart.
struct Step {
  enum Kind { kType, kCaller, kWait } kind;
  std::string text;  // the telnet terminal type, or the caller's bytes
  int ms = 0;        // for kWait: how long after the call's start
};

Step Type(std::string name) {
  return {Step::kType, std::move(name)};
}
Step Caller(std::string bytes) {
  return {Step::kCaller, std::move(bytes)};
}
Step At(int ms) {
  return {Step::kWait, "", ms};
}

CallerFacts Facts(CallerCharset setting, bool telnet, std::string type = "", bool as_is = false) {
  CallerFacts facts;
  facts.setting = setting;
  facts.telnet = telnet;
  facts.terminal_type = std::move(type);
  facts.as_is = as_is;
  return facts;
}

// The choice of a caller's character set, from what its listener is set to
// and what its terminal says or answers. Each row plays a call: the board
// sends a box as the call begins (held until the choice is made), the steps
// happen, and the row says whether the probe went, what was chosen, what
// the caller's terminal got for the box and what the board got of the
// caller's keys.
TEST(CallerTerminal, TheCharacterSetIsChosenForEachCaller) {
  constexpr auto kCp437 = CallerCharset::kCp437;
  constexpr auto kUtf8 = CallerCharset::kUtf8;
  constexpr auto kChosen = CallerCharset::kChosen;
  struct Case {
    const char* name;
    CallerFacts facts;
    std::vector<Step> steps;
    bool probed;
    CallerCharset charset;
    std::string keys;  // what the board gets of the caller's bytes
  };
  const Case cases[] = {
      {"a listener set to CP437 whatever the type",
       Facts(kCp437, true, "xterm"),
       {},
       false,
       kCp437,
       ""},
      {"a listener set to UTF-8 whatever the type",
       Facts(kUtf8, false, "ansi"),
       {},
       false,
       kUtf8,
       ""},
      {"an SSH pty of today's terminal",
       Facts(kChosen, false, "xterm-256color"),
       {},
       false,
       kUtf8,
       ""},
      {"an SSH pty of a PC terminal", Facts(kChosen, false, "ANSI"), {}, false, kCp437, ""},
      {"an SSH pty whose type says nothing is probed",
       Facts(kChosen, false, "vt100"),
       {Caller("\x1b[24;2R")},
       true,
       kUtf8,
       ""},
      {"telnet: xterm's type", Facts(kChosen, true), {Type("XTERM")}, false, kUtf8, ""},
      {"telnet: PuTTY's", Facts(kChosen, true), {Type("putty-256color")}, false, kUtf8, ""},
      {"telnet: the Linux console's", Facts(kChosen, true), {Type("LINUX")}, false, kUtf8, ""},
      {"telnet: tmux's", Facts(kChosen, true), {Type("tmux-256color")}, false, kUtf8, ""},
      {"telnet: SyncTERM's", Facts(kChosen, true), {Type("syncterm")}, false, kCp437, ""},
      {"telnet: a BBS client's ANSI-BBS",
       Facts(kChosen, true),
       {Type("ANSI-BBS")},
       false,
       kCp437,
       ""},
      {"telnet: Windows telnet's ANSI", Facts(kChosen, true), {Type("ANSI")}, false, kCp437, ""},
      {"telnet: a type that says nothing, probed, answering one column",
       Facts(kChosen, true),
       {Type("UNKNOWN"), Caller("\x1b[1;2R")},
       true,
       kUtf8,
       ""},
      {"telnet: probed, answering two columns",
       Facts(kChosen, true),
       {Type("DUMB"), Caller("\x1b[12;3R")},
       true,
       kCp437,
       ""},
      {"telnet: no type in time, then probed",
       Facts(kChosen, true),
       {At(499), At(500), Caller("\x1b[1;2R")},
       true,
       kUtf8,
       ""},
      {"telnet: neither a type nor an answer: the board's own",
       Facts(kChosen, true),
       {At(500), At(1499), At(1500)},
       true,
       kCp437,
       ""},
      {"telnet: a type too late counts no more",
       Facts(kChosen, true),
       {At(500), Caller("\x1b[1;3R"), Type("xterm")},
       true,
       kCp437,
       ""},
      {"raw: probed at once, the answer split between reads",
       Facts(kChosen, false),
       {Caller("\x1b[5"), Caller(";2R")},
       true,
       kUtf8,
       ""},
      {"raw: an answer in the private form",
       Facts(kChosen, false),
       {Caller("\x1b[?5;2R")},
       true,
       kUtf8,
       ""},
      {"raw: an answer that shows neither",
       Facts(kChosen, false),
       {Caller("\x1b[5;9R")},
       true,
       kCp437,
       ""},
      {"raw: keys typed around the answer reach the board, in order, the answer not",
       Facts(kChosen, false),
       {Caller("a\x1b[A"), Caller("\x1b[3;2R\x1b"), Caller("[Bz\xC3\xA9")},
       true,
       kUtf8,
       "a\x1b[A\x1b[Bz\x82"},
      {"raw: keys typed while nothing answers go as they are",
       Facts(kChosen, false),
       {Caller("ok\x1b"), At(1000)},
       true,
       kCp437,
       "ok\x1b"},
  };
  for (const Case& c : cases) {
    const Clock::time_point start{};
    CallerTerminal::Out out;
    CallerTerminal terminal(c.facts, start, out);
    std::string caller = out.to_caller;
    std::string board = out.to_board;
    out = {};
    terminal.FromBoard(kBoardBox, out);
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case Step::kType:
          terminal.TerminalType(step.text, start, out);
          break;
        case Step::kCaller:
          terminal.FromCaller(step.text, out);
          break;
        case Step::kWait:
          terminal.Tick(start + milliseconds(step.ms), out);
          break;
      }
    }
    caller += out.to_caller;
    board += out.to_board;
    EXPECT_TRUE(terminal.Chosen()) << c.name;
    EXPECT_EQ(terminal.Charset(), c.charset) << c.name;
    const std::string box = c.charset == kUtf8 ? kUtf8Box : kBoardBox;
    EXPECT_EQ(caller, (c.probed ? std::string(kCharsetProbe) : "") + box) << c.name;
    EXPECT_EQ(board, c.keys) << c.name;
    EXPECT_EQ(terminal.HeldOutput(), 0u) << c.name;
  }
}

// Until the choice is made nothing of the board's reaches the caller, and
// the time left is what the modem waits for.
TEST(CallerTerminal, TheBoardsBytesWaitForTheChoice) {
  const Clock::time_point start{};
  CallerTerminal::Out out;
  CallerTerminal terminal(Facts(CallerCharset::kChosen, true), start, out);
  EXPECT_EQ(out.to_caller, "");
  EXPECT_EQ(terminal.Deadline(), start + CallerTerminal::kTerminalTypeWait);
  terminal.FromBoard("welcome", out);
  EXPECT_EQ(out.to_caller, "");
  EXPECT_EQ(terminal.HeldOutput(), 7u);
  terminal.Tick(start + milliseconds(100), out);
  EXPECT_EQ(out.to_caller, "");
  terminal.Tick(start + CallerTerminal::kTerminalTypeWait, out);
  EXPECT_EQ(out.to_caller, kCharsetProbe);
  EXPECT_EQ(terminal.Deadline(),
            start + CallerTerminal::kTerminalTypeWait + CallerTerminal::kProbeWait);
  // What the caller sent before the call was answered is nobody's key.
  terminal.FromCaller("noise", out);
  terminal.Answered();
  terminal.FromCaller("\x1b[1;2Rkey", out);
  EXPECT_EQ(out.to_caller, std::string(kCharsetProbe) + "welcome");
  EXPECT_EQ(out.to_board, "key");
  EXPECT_EQ(terminal.Deadline(), Clock::time_point::max());
}

// What a caller's terminal gets for the board's bytes: the table of cases
// runs each input whole and cut at every place, in two calls.
TEST(CallerTerminal, TheBoardsBytesAsEachTerminalGetsThem) {
  struct Case {
    const char* name;
    CallerCharset charset;
    std::string board;
    std::string caller;
  };
  const Case cases[] = {
      {"UTF-8: box drawing and letters", CallerCharset::kUtf8, "\xDA\xC4\xBF \x84\xE1\xFE",
       "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 \xC3\xA4\xC3\x9F\xE2\x96\xA0"},
      {"UTF-8: the PC's glyphs of control bytes", CallerCharset::kUtf8, "\x01\x03\x0E\x0F\x18\x1A",
       "\xE2\x98\xBA\xE2\x99\xA5\xE2\x99\xAB\xE2\x98\xBC\xE2\x86\x91\xE2\x86\x92"},
      {"UTF-8: the controls a terminal acts on stay", CallerCharset::kUtf8,
       std::string("\0\a\b\t\n\r\x7f", 7), std::string("\0\a\b\t\n\r\x7f", 7)},
      {"UTF-8: colour and cursor sequences pass", CallerCharset::kUtf8, "\x1b[1;33mA\x1b[2;5H",
       "\x1b[1;33mA\x1b[2;5H"},
      {"UTF-8: FF clears and homes", CallerCharset::kUtf8,
       "a\x0C"
       "b",
       "a\x1b[2J\x1b[Hb"},
      {"UTF-8: a clear homes the cursor", CallerCharset::kUtf8, "\x1b[2J\xC9",
       "\x1b[2J\x1b[H\xE2\x95\x94"},
      {"CP437: bytes as they are, a clear homed", CallerCharset::kCp437,
       "\xC9\xCD\x1b[2J\x0C\x01\x1b[0m", "\xC9\xCD\x1b[2J\x1b[H\x0C\x01\x1b[0m"},
      {"CP437: two clears in a row", CallerCharset::kCp437, "\x1b[2J\x1b[2J",
       "\x1b[2J\x1b[H\x1b[2J\x1b[H"},
      {"CP437: other erases are no clear", CallerCharset::kCp437, "\x1b[J\x1b[2K\x1b[0J\x1b[22J",
       "\x1b[J\x1b[2K\x1b[0J\x1b[22J"},
      {"CP437: an ESC breaking off a clear starts another", CallerCharset::kCp437, "\x1b[\x1b[2J",
       "\x1b[\x1b[2J\x1b[H"},
  };
  for (const Case& c : cases) {
    for (size_t cut = 0; cut <= c.board.size(); ++cut) {
      CallerTerminal::Out out;
      CallerTerminal terminal(Facts(c.charset, false), Clock::time_point{}, out);
      terminal.FromBoard(c.board.substr(0, cut), out);
      terminal.FromBoard(c.board.substr(cut), out);
      EXPECT_EQ(out.to_caller, c.caller) << c.name << ", cut at " << cut;
    }
  }
  // The web page shows the board's bytes itself: they go as they are.
  CallerTerminal::Out out;
  CallerTerminal web(Facts(CallerCharset::kChosen, false, "", true), Clock::time_point{}, out);
  web.FromBoard("\x1b[2J\xC9", out);
  EXPECT_EQ(out.to_caller, "\x1b[2J\xC9");
}

// What a UTF-8 caller types reaches the board as CP437: a character the code
// page has as its byte, any other dropped, never as stray bytes.
TEST(CallerTerminal, AUtf8CallersKeysArriveAsTheirCp437Bytes) {
  struct Case {
    const char* name;
    std::string typed;
    std::string board;
  };
  const Case cases[] = {
      {"ASCII", "Ann Lee\r", "Ann Lee\r"},
      {"accented letters", "caf\xC3\xA9 se\xC3\xB1or", "caf\x82 se\xA4or"},
      {"box drawing", "\xE2\x95\x90\xE2\x94\x82", "\xCD\xB3"},
      {"typographic quotes the code page lacks", "\xE2\x80\x9Chi\xE2\x80\x9D", "hi"},
      {"an emoji",
       "a\xF0\x9F\x98\x80"
       "b",
       "ab"},
      {"broken and stray bytes",
       "a\xC3"
       "b\x80\xFF"
       "c",
       "abc"},
      {"an overlong form of a slash",
       "\xC0\xAF"
       "x",
       "x"},
      {"the PC's glyphs of control bytes are no control keys", "\xE2\x98\xBA!", "!"},
  };
  for (const Case& c : cases) {
    for (size_t cut = 0; cut <= c.typed.size(); ++cut) {
      CallerTerminal::Out out;
      CallerTerminal terminal(Facts(CallerCharset::kUtf8, false), Clock::time_point{}, out);
      terminal.FromCaller(c.typed.substr(0, cut), out);
      terminal.FromCaller(c.typed.substr(cut), out);
      EXPECT_EQ(out.to_board, c.board) << c.name << ", cut at " << cut;
    }
  }
  // Every character of the code page's upper half comes back as its byte.
  Utf8ToCp437 decoder;
  std::string upper;
  std::string back;
  for (int b = 0x80; b <= 0xFF; ++b)
    upper.push_back(static_cast<char>(b));
  decoder.Decode(Cp437ToUtf8(upper), back);
  EXPECT_EQ(back, upper);
  // A CP437 caller's bytes reach the board as they are.
  CallerTerminal::Out out;
  CallerTerminal pc(Facts(CallerCharset::kCp437, false), Clock::time_point{}, out);
  pc.FromCaller("caf\x82\xC3\xA9", out);
  EXPECT_EQ(out.to_board, "caf\x82\xC3\xA9");
}

}  // namespace
}  // namespace platform
