#include "platform/console/console_terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/cp437.h"
#include "platform/dos/dos_file.h"

namespace platform {

namespace {

constexpr auto kDrawInterval = std::chrono::milliseconds(20);
// The terminal is read for keys at most this often when the board looks.
constexpr auto kReadInterval = std::chrono::milliseconds(1);
// How long a character may lag behind an ESC and still count as Alt+key.
constexpr int kAltWaitMs = 40;
constexpr int kKeysPerPoll = 64;
// The most calls of PollKeys between two clock reads: a board that calls fast
// and then slows down without waiting looks at the terminal late at most by
// this many of its calls.
constexpr uint64_t kMaxPollsUnclocked = 32;

// PC colour numbers (black, blue, green, cyan, red, magenta, brown, white) to
// the curses ones.
constexpr int kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Scan codes of the letter keys A to Z on the PC keyboard.
constexpr uint8_t kLetterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// What the signal handler and the file-error stop need to give the terminal
// back, prepared while the terminal is opened: only plain data, so that the
// handler uses nothing but write and tcsetattr.
int g_restore_fd = -1;
char g_restore_bytes[256];
size_t g_restore_length = 0;
struct termios g_saved_modes;
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction g_previous_actions[std::size(kSignals)];

// A resize (SIGWINCH, which may land on any thread) is a byte in this pipe,
// which the board's wait watches beside the terminal's input.
int g_winch_pipe[2] = {-1, -1};
struct sigaction g_previous_winch;

void OnResizeSignal(int) {
  const int saved = errno;
  const char byte = 'w';
  [[maybe_unused]] const ssize_t n = ::write(g_winch_pipe[1], &byte, 1);
  errno = saved;
}

void RestoreTerminalNow() {
  const int fd = g_restore_fd;
  if (fd < 0) return;
  size_t done = 0;
  while (done < g_restore_length) {
    const ssize_t n = ::write(fd, g_restore_bytes + done, g_restore_length - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::tcsetattr(fd, TCSANOW, &g_saved_modes);
}

void OnEndingSignal(int signal_number) {
  KillRunningChildren();
  RestoreTerminalNow();
  ::_exit(128 + signal_number);
}

// A crash gives the terminal back and then takes its usual course: the
// handler is installed for one delivery (SA_RESETHAND) and without blocking
// its own signal (SA_NODEFER), so raising the signal again meets the default
// action at once, with its core dump and exit status.
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGQUIT};
struct sigaction g_previous_crash_actions[std::size(kCrashSignals)];

void OnCrashSignal(int signal_number) {
  KillRunningChildren();
  RestoreTerminalNow();
  ::raise(signal_number);
}

// A terminfo string capability, empty when the terminal has none.
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

// Whether a descriptor is this process's controlling terminal (opening
// /dev/tty gives a device of its own, so devices cannot be compared; only the
// controlling terminal has a foreground process group for us).
bool IsControllingTerminal(int fd) {
  return ::isatty(fd) && ::tcgetpgrp(fd) >= 0;
}

// Wide characters need a UTF-8 locale; the environment's when it has one.
void ChooseUtf8Locale() {
  if (std::setlocale(LC_CTYPE, "") != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
    return;
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

uint8_t LetterScanCode(uint32_t letter) {
  if (letter >= 'a' && letter <= 'z') return kLetterScanCodes[letter - 'a'];
  if (letter >= 'A' && letter <= 'Z') return kLetterScanCodes[letter - 'A'];
  return 0;
}

std::optional<BiosKey> TranslateKey(bool function_key, uint32_t code) {
  if (function_key) {
    for (int n = 1; n <= 10; ++n)
      if (code == static_cast<uint32_t>(KEY_F(n)))
        return BiosKey{0, static_cast<uint8_t>(scan::kF1 + n - 1)};
    if (code == KEY_ENTER) return BiosKey{13, scan::kEnter};
    if (code == KEY_BACKSPACE) return BiosKey{8, scan::kBackspace};
    return std::nullopt;
  }
  if (code == 13 || code == 10) return BiosKey{13, scan::kEnter};
  if (code == 8 || code == 127) return BiosKey{8, scan::kBackspace};
  if (code >= 1 && code < 0x7F) return BiosKey{static_cast<uint8_t>(code), 0};
  if (const std::optional<uint8_t> byte = UnicodeToCp437(code)) return BiosKey{*byte, 0};
  return std::nullopt;
}

std::optional<BiosKey> TranslateAltKey(uint32_t code) {
  const uint8_t scan_code = LetterScanCode(code);
  if (scan_code == 0) return std::nullopt;
  return BiosKey{0, scan_code};
}

CursesStyle StyleOfAttribute(uint8_t attribute, bool sixteen_colours) {
  CursesStyle style;
  const bool bright = (attribute & 0x08) != 0;
  style.foreground = kPcToCurses[attribute & 0x07] + (bright && sixteen_colours ? 8 : 0);
  style.background = kPcToCurses[(attribute >> 4) & 0x07];
  style.bold = bright && !sixteen_colours;
  style.blink = (attribute & 0x80) != 0;
  return style;
}

namespace {
constexpr int kWhiteOnBlack = COLOR_WHITE * 8 + COLOR_BLACK;
}  // namespace

int ColourPairOf(const CursesStyle& style) {
  const int index = style.foreground * 8 + style.background;
  if (index == kWhiteOnBlack) return 0;
  return index < kWhiteOnBlack ? index + 1 : index;
}

int ColourPairsNeeded(bool sixteen_colours) {
  return (sixteen_colours ? 16 : 8) * 8;
}

// An attribute as ncurses shows it.
struct ConsoleTerminal::Look {
  bool ready = false;
  attr_t attributes = A_NORMAL;
  short pair = 0;
};

namespace {

// The terminal's streams for ncurses: the standard streams, or the
// controlling terminal opened anew (then owned, and closed with the console).
struct TerminalFiles {
  FILE* out = nullptr;
  FILE* in = nullptr;
  bool own = false;
  int fd = -1;  // the terminal, as out writes to it
};

std::optional<TerminalFiles> OpenTerminalFiles(ConsoleTerminal::Where where) {
  if (where == ConsoleTerminal::Where::kStandardStreams) {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return std::nullopt;
    return TerminalFiles{stdout, stdin, false, STDOUT_FILENO};
  }
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // The caller's line may be this very terminal (started by hand with the
  // call on it): then the console would steal the caller's keys.
  if (!::isatty(fd) || IsControllingTerminal(STDIN_FILENO) ||
      IsControllingTerminal(STDOUT_FILENO)) {
    ::close(fd);
    return std::nullopt;
  }
  const int in_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  TerminalFiles files{::fdopen(fd, "w"), in_fd >= 0 ? ::fdopen(in_fd, "r") : nullptr, true, fd};
  if (files.out && files.in) return files;
  if (files.out)
    std::fclose(files.out);
  else
    ::close(fd);
  if (files.in)
    std::fclose(files.in);
  else if (in_fd >= 0)
    ::close(in_fd);
  return std::nullopt;
}

// Raw keys with the function keys decoded, nothing echoed, no waiting.
void SetTerminalModes() {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  // No look for typed keys while a draw goes out: that look writes out what
  // was drawn so far first, a write for every row; the keys wait the
  // draw's few hundred microseconds.
  typeahead(-1);
  curs_set(1);
}

// What gives the terminal back on every way out, a signal's or a crash's
// too: the bytes that reset it, its modes, and the handlers that use them;
// and the resize pipe.
void KeepTerminalRestorable(int fd, const struct termios& modes) {
  const std::string restore =
      Capability("sgr0") + Capability("cnorm") + Capability("rmkx") + Capability("rmcup");
  g_restore_length = std::min(restore.size(), sizeof g_restore_bytes);
  std::memcpy(g_restore_bytes, restore.data(), g_restore_length);
  g_saved_modes = modes;
  g_restore_fd = fd;
  // A signal the program handles itself (the board's orderly stop on SIGTERM
  // and SIGHUP) is left to it: its way out goes through Close.
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (g_previous_actions[i].sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    sigaction(kSignals[i], &action, nullptr);
  }
  // A handler of someone else's (a sanitizer's) keeps the crash signals.
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) {
    if (g_previous_crash_actions[i].sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = OnCrashSignal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(kCrashSignals[i], &action, nullptr);
  }
  SetFatalCleanup(RestoreTerminalNow);
  if (::pipe2(g_winch_pipe, O_NONBLOCK | O_CLOEXEC) == 0) {
    struct sigaction action {};
    action.sa_handler = OnResizeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &g_previous_winch);
  }
}

}  // namespace

struct ConsoleTerminal::Curses {
  SCREEN* screen = nullptr;
  FILE* out = nullptr;
  FILE* in = nullptr;
  bool own_files = false;
  bool colour = false;
  bool sixteen = false;
  bool resized = false;
  std::array<bool, 1 + 16 * 8> pair_ready{};
  std::array<Look, 256> looks{};  // by PC attribute
  std::array<Cell, TextScreen::kColumns * TextScreen::kRows> cells{};
  TextScreen::DirtyMap dirty{};
  int cursor_column = 0;
  int cursor_row = 0;
  uint64_t bells = 0;  // the screen's bell count last rung
  int offset = 0;      // screen rows left out at the top of a short terminal
  int fd = -1;         // the terminal
  int in_fd = -1;      // its input
};

ConsoleTerminal::ConsoleTerminal(TextScreen& screen, Keyboard& keyboard)
    : screen_(screen), keyboard_(keyboard) {}

ConsoleTerminal::~ConsoleTerminal() {
  Close();
}

bool ConsoleTerminal::Open(Where where) {
  if (curses_) return true;
  const std::optional<TerminalFiles> files = OpenTerminalFiles(where);
  if (!files) return false;
  auto curses = std::make_unique<Curses>();
  curses->out = files->out;
  curses->in = files->in;
  curses->own_files = files->own;
  const int fd = files->fd;
  // Every way out from here on closes what was opened for the terminal.
  auto give_up = [&curses] {
    if (curses->screen) {
      endwin();
      delscreen(curses->screen);
    }
    if (curses->own_files) {
      std::fclose(curses->out);
      std::fclose(curses->in);
    }
    return false;
  };
  const char* term = std::getenv("TERM");
  struct termios modes {};
  if (term == nullptr || *term == '\0' || ::tcgetattr(fd, &modes) != 0) return give_up();
  ChooseUtf8Locale();
  // The program's own handling of the ending signals, given back by Close
  // (ncurses puts handlers of its own in place while it starts).
  for (size_t i = 0; i < std::size(kSignals); ++i)
    sigaction(kSignals[i], nullptr, &g_previous_actions[i]);
  for (size_t i = 0; i < std::size(kCrashSignals); ++i)
    sigaction(kCrashSignals[i], nullptr, &g_previous_crash_actions[i]);
  curses->screen = newterm(term, curses->out, curses->in);
  if (curses->screen != nullptr) set_term(curses->screen);
  // A terminal that cannot put the cursor anywhere cannot show the screen.
  if (curses->screen == nullptr || Capability("cup").empty()) return give_up();
  SetTerminalModes();
  // Pair 0 is the PC's white on black, sent as such, not the terminal's own
  // default colours.
  if (has_colors() && start_color() == OK &&
      assume_default_colors(COLOR_WHITE, COLOR_BLACK) == OK) {
    curses->colour = COLORS >= 8 && COLOR_PAIRS >= ColourPairsNeeded(false);
    curses->sixteen = COLORS >= 16 && COLOR_PAIRS >= ColourPairsNeeded(true);
  }
  KeepTerminalRestorable(fd, modes);

  curses->fd = fd;
  curses->in_fd = ::fileno(curses->in);
  curses->bells = screen_.Bells();
  curses_ = std::move(curses);
  owner_ = std::this_thread::get_id();
  // Until it has stepped aside and come back once, ncurses writes out every
  // cursor move of a draw at once (a write to the terminal for every row);
  // so it steps aside before the first draw, as for a local run's child.
  def_prog_mode();
  endwin();
  reset_prog_mode();
  Draw(true);
  return true;
}

void ConsoleTerminal::Close() {
  if (!curses_) return;
  SetFatalCleanup(nullptr);
  for (size_t i = 0; i < std::size(kSignals); ++i)
    sigaction(kSignals[i], &g_previous_actions[i], nullptr);
  for (size_t i = 0; i < std::size(kCrashSignals); ++i)
    sigaction(kCrashSignals[i], &g_previous_crash_actions[i], nullptr);
  if (g_winch_pipe[0] >= 0) {
    sigaction(SIGWINCH, &g_previous_winch, nullptr);
    ::close(g_winch_pipe[0]);
    ::close(g_winch_pipe[1]);
    g_winch_pipe[0] = g_winch_pipe[1] = -1;
  }
  endwin();
  delscreen(curses_->screen);
  g_restore_fd = -1;
  if (curses_->own_files) {
    std::fclose(curses_->out);
    std::fclose(curses_->in);
  }
  curses_.reset();
  suspended_ = false;
  polls_unclocked_.store(0, std::memory_order_relaxed);
}

int ConsoleTerminal::InputDescriptor() const {
  return curses_ ? ::fileno(curses_->in) : -1;
}

int ConsoleTerminal::OutputDescriptor() const {
  return curses_ ? ::fileno(curses_->out) : -1;
}

void ConsoleTerminal::Suspend() {
  if (!curses_ || suspended_) return;
  def_prog_mode();
  endwin();
  suspended_ = true;
  // The terminal's own screen is back; the board's text down to the cursor
  // goes on it, so the child continues below it as a DOS program did.
  std::string shown;
  int last = screen_.CursorRow() - (screen_.CursorColumn() == 1 ? 1 : 0);
  while (last > 0 && screen_.RowText(last).empty())
    --last;
  for (int row = 1; row <= last; ++row)
    shown += Cp437ToUtf8(screen_.RowText(row)) + "\r\n";
  std::fputs(shown.c_str(), curses_->out);
  std::fflush(curses_->out);
}

void ConsoleTerminal::Resume() {
  if (!curses_ || !suspended_) return;
  suspended_ = false;
  reset_prog_mode();
  Draw(true);
}

void ConsoleTerminal::PushKey(const BiosKey& key) {
  keyboard_.Push(key.character, key.scan_code);
}

// Keys beyond the room in the BIOS buffer are left in the terminal until the
// board has taken some, so a paste longer than the buffer arrives whole.
void ConsoleTerminal::ReadKeys(bool& any) {
  input_pending_ = true;
  for (int i = 0; i < kKeysPerPoll && keyboard_.Room() > 0; ++i) {
    wint_t code = 0;
    const int kind = wget_wch(stdscr, &code);
    if (kind == ERR) {
      input_pending_ = false;
      return;
    }
    if (kind == KEY_CODE_YES && code == KEY_RESIZE) {
      curses_->resized = true;
      continue;
    }
    if (kind == OK && code == 27) {
      // ESC: Alt+key when another character follows at once, the Escape
      // key itself otherwise.
      wtimeout(stdscr, kAltWaitMs);
      wint_t next = 0;
      const int next_kind = wget_wch(stdscr, &next);
      nodelay(stdscr, TRUE);
      if (next_kind == OK) {
        if (const std::optional<BiosKey> alt = TranslateAltKey(next)) {
          PushKey(*alt);
          any = true;
          continue;
        }
      }
      PushKey(BiosKey{27, 0x01});
      any = true;
      if (next_kind == ERR) continue;
      if (keyboard_.Room() == 0) {
        // The key after the Escape key waits for room of its own.
        if (next_kind == KEY_CODE_YES) {
          ungetch(static_cast<int>(next));
        } else {
          unget_wch(static_cast<wchar_t>(next));
        }
        return;
      }
      if (const std::optional<BiosKey> key = TranslateKey(next_kind == KEY_CODE_YES, next))
        PushKey(*key);
      continue;
    }
    if (const std::optional<BiosKey> key = TranslateKey(kind == KEY_CODE_YES, code)) {
      PushKey(*key);
      any = true;
    }
  }
}

// Called for every byte the board sends, so between two looks at the terminal
// it costs a count and nothing else: a clock read costs more than the byte
// itself. The clock is read every so many calls, as many as came in half a
// millisecond when it was last read, so the terminal is still looked at about
// once a millisecond however fast or slow the board calls. Keys left in the
// terminal by the last read are taken at the next clock read, not at the next
// call: while the keyboard buffer stays full they cannot be taken at all.
void ConsoleTerminal::PollKeys() {
  // The count comes before the test of the thread, which costs more; a call
  // from another thread may lose a count, and then only makes the clock be
  // read a call sooner or later.
  const uint64_t polls = polls_.load(std::memory_order_relaxed) + 1;
  polls_.store(polls, std::memory_order_relaxed);
  if (polls <= polls_unclocked_.load(std::memory_order_relaxed)) return;
  if (!Active()) return;
  const auto now = std::chrono::steady_clock::now();
  const int64_t elapsed_ns = std::chrono::nanoseconds(now - clocked_at_).count();
  constexpr int64_t kHalfReadNs = std::chrono::nanoseconds(kReadInterval).count() / 2;
  polls_unclocked_.store(
      elapsed_ns <= 0
          ? kMaxPollsUnclocked
          : std::min(kMaxPollsUnclocked, polls * kHalfReadNs / static_cast<uint64_t>(elapsed_ns)),
      std::memory_order_relaxed);
  polls_.store(0, std::memory_order_relaxed);
  clocked_at_ = now;
  if (input_pending_ || now - last_read_ >= kReadInterval) Service(true);
}

void ConsoleTerminal::WatchedFds(std::vector<int>& fds) {
  if (!Active()) return;
  // Keys left in the terminal for want of room wake nothing until there is.
  if (keyboard_.Room() > 0) fds.push_back(curses_->in_fd);
  if (g_winch_pipe[0] >= 0) fds.push_back(g_winch_pipe[0]);
}

std::chrono::steady_clock::time_point ConsoleTerminal::Due() {
  if (!Active()) return std::chrono::steady_clock::time_point::max();
  // Keys ncurses has read from the terminal but not given out yet leave
  // nothing to wake the wait: they are taken at once.
  if (input_pending_ && keyboard_.Room() > 0) return std::chrono::steady_clock::now();
  if (!ScreenChanged()) return std::chrono::steady_clock::time_point::max();
  return last_draw_ + kDrawInterval;
}

void ConsoleTerminal::Run(bool readable) {
  if (!Active()) return;
  if (readable && HungUp()) {
    keyboard_.SetSourceLost();
    Close();
    return;
  }
  // How fast the board called before it waited says nothing of how fast it
  // calls after: the next call reads the clock.
  polls_.store(0, std::memory_order_relaxed);
  polls_unclocked_.store(0, std::memory_order_relaxed);
  if (readable) TakeResize();
  Service(readable);
}

// Open, on the thread that opened it, and not lent to a local run's child.
bool ConsoleTerminal::Active() const {
  return curses_ && !suspended_ && std::this_thread::get_id() == owner_;
}

// A terminal that has hung up stays readable for ever (each read gives its
// end or an error); the poll says so.
bool ConsoleTerminal::HungUp() const {
  pollfd input{curses_->in_fd, 0, 0};
  return ::poll(&input, 1, 0) == 1 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool ConsoleTerminal::ScreenChanged() const {
  return screen_.Generation() != drawn_generation_ || screen_.Bells() != curses_->bells ||
         screen_.CursorColumn() != curses_->cursor_column ||
         screen_.CursorRow() != curses_->cursor_row;
}

// The terminal's new size, taken from the terminal itself: the board's own
// signal handler stands in for the one of ncurses, which would only tell the
// next read.
void ConsoleTerminal::TakeResize() {
  char bytes[16];
  bool resized = false;
  while (g_winch_pipe[0] >= 0 && ::read(g_winch_pipe[0], bytes, sizeof bytes) > 0)
    resized = true;
  struct winsize size {};
  if (resized && ::ioctl(curses_->fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0) {
    resize_term(size.ws_row, size.ws_col);
    curses_->resized = true;
  }
}

void ConsoleTerminal::Service(bool read_keys) {
  bool any = false;
  if (read_keys || input_pending_) {
    ReadKeys(any);
    last_read_ = std::chrono::steady_clock::now();
  }
  // A bell written to the screen rings the terminal's, as the PC's speaker
  // called the sysop to a page.
  const uint64_t bells = screen_.Bells();
  if (bells != curses_->bells) {
    curses_->bells = bells;
    beep();
  }
  if (curses_->resized ||
      (ScreenChanged() && (any || std::chrono::steady_clock::now() - last_draw_ >= kDrawInterval)))
    Draw(curses_->resized);
}

int ConsoleTerminal::PairFor(const CursesStyle& style) {
  const int pair = ColourPairOf(style);
  if (pair != 0 && !curses_->pair_ready[static_cast<size_t>(pair)]) {
    init_pair(static_cast<short>(pair), static_cast<short>(style.foreground),
              static_cast<short>(style.background));
    curses_->pair_ready[static_cast<size_t>(pair)] = true;
  }
  return pair;
}

// How an attribute is shown, worked out the first time it is drawn.
const ConsoleTerminal::Look& ConsoleTerminal::LookOf(uint8_t attribute) {
  Look& look = curses_->looks[attribute];
  if (look.ready) return look;
  const CursesStyle style = StyleOfAttribute(attribute, curses_->sixteen);
  look.attributes = A_NORMAL;
  if (style.bold) look.attributes |= A_BOLD;
  if (style.blink) look.attributes |= A_BLINK;
  if (curses_->colour) {
    look.pair = static_cast<short>(PairFor(style));
  } else if ((attribute & 0x70) != 0) {
    look.attributes |= A_REVERSE;
  }
  look.ready = true;
  return look;
}

void ConsoleTerminal::Draw(bool force) {
  if (!curses_ || suspended_ || std::this_thread::get_id() != owner_) return;
  Curses& c = *curses_;
  if (force) {
    clearok(stdscr, TRUE);
    c.resized = false;
  }
  drawn_generation_ = screen_.Generation();
  screen_.TakeChanges(c.cells, c.dirty);
  // A terminal of fewer than 25 lines shows the bottom of the screen, where
  // the sysop's status window is; the top rows are left out.
  const int offset = std::max(0, TextScreen::kRows - LINES);
  if (offset != c.offset) {
    c.offset = offset;
    force = true;
    clearok(stdscr, TRUE);
  }
  // Each run of changed cells in a row goes into the window in one call,
  // which neither moves the cursor nor wraps (so the bottom right cell is
  // drawn like any other).
  std::array<cchar_t, TextScreen::kColumns> run;
  for (int row = 1 + offset; row <= TextScreen::kRows; ++row) {
    const size_t row_start = static_cast<size_t>((row - 1) * TextScreen::kColumns);
    for (int column = 0; column < TextScreen::kColumns;) {
      if (!force && !c.dirty[row_start + static_cast<size_t>(column)]) {
        ++column;
        continue;
      }
      const int first = column;
      int length = 0;
      for (; column < TextScreen::kColumns &&
             (force || c.dirty[row_start + static_cast<size_t>(column)]);
           ++column) {
        const Cell cell = c.cells[row_start + static_cast<size_t>(column)];
        const Look& look = LookOf(cell.attribute);
        const wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.character)), L'\0'};
        setcchar(&run[static_cast<size_t>(length++)], glyph, look.attributes, look.pair, nullptr);
      }
      mvwadd_wchnstr(stdscr, row - 1 - offset, first, run.data(), length);
    }
  }
  c.cursor_column = screen_.CursorColumn();
  c.cursor_row = screen_.CursorRow();
  wmove(stdscr, std::max(0, c.cursor_row - 1 - offset), c.cursor_column - 1);
  wrefresh(stdscr);
  last_draw_ = std::chrono::steady_clock::now();
}

}  // namespace platform
