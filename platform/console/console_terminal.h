// The console terminal: the text screen's cells drawn on the real terminal the
// board runs in, through ncurses (wide characters: code page 437 shown as its
// Unicode glyphs, the PC attribute as colours), and the terminal's keys put
// into the BIOS keyboard buffer as (character, scan code) pairs.
//
// Everything runs on the board's thread: the keyboard polls this source
// whenever the board looks for a key, and the real clock runs it as its idle
// work while the board waits, waking the wait when the terminal has input or
// has been resized, and when changed cells are due to be drawn (at most every
// 20 ms, or at once when a key arrived). The terminal is read at most once a
// millisecond when the board looks for keys, or when it is readable, and a
// look in between costs a count, not a clock read, so showing a screen costs
// it nothing per byte.
//
// The terminal is put back as it was on every way out: Close (and the
// destructor), the general file-error stop, and SIGTERM, SIGINT and SIGHUP,
// whose handler only writes the terminal's restore sequence and resets its
// modes before ending the program (nothing else is safe in a signal handler).
// A signal the program already handles itself is left to it (the board stops
// in good order on SIGTERM and SIGHUP, and comes through Close). A crash
// (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGQUIT) gives the terminal back too,
// and the signal then takes its usual course: the core dump, the exit status.
//
// A terminal that hangs up (its window closed, its connection gone, with or
// without a SIGHUP for the board) is let go at once: the keyboard is told its
// source is lost, nothing more is read from or drawn on it, and the board
// goes on headless; a wait never spins on the dead terminal.
//
// Where the console is: normally standard input and output, when both are a
// terminal. In the one-call mode they carry the caller, so the console is the
// controlling terminal (/dev/tty), and only when it is not also the caller's
// line. Without a usable terminal (none, or a TERM that cannot address the
// cursor) Open fails and the board runs headless: no ncurses at all.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/console/text_screen.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/process/child_process.h"

namespace platform {

struct BiosKey {
  uint8_t character = 0;
  uint8_t scan_code = 0;
  bool operator==(const BiosKey&) const = default;
};

// The BIOS key for what ncurses' wget_wch read: function_key when it returned
// KEY_CODE_YES (code is then a KEY_ value), otherwise code is a character.
// Nothing for keys the PC board has no use for.
std::optional<BiosKey> TranslateKey(bool function_key, uint32_t code);
// The BIOS key for a character that followed an ESC at once (Alt held down):
// Alt+letter is 0 and the letter's scan code; nothing for anything else.
std::optional<BiosKey> TranslateAltKey(uint32_t code);
// The PC scan code of a letter key (either case), 0 for a non-letter.
uint8_t LetterScanCode(uint32_t letter);

// How a PC attribute is shown: ncurses colour numbers and attributes.
struct CursesStyle {
  int foreground = 7;  // 0-7, or 8-15 (the bright ones) on a 16-colour terminal
  int background = 0;  // 0-7
  bool bold = false;   // bright foreground on an 8-colour terminal
  bool blink = false;
  bool operator==(const CursesStyle&) const = default;
};
CursesStyle StyleOfAttribute(uint8_t attribute, bool sixteen_colours);
// The colour pair that shows a style. Pair 0, which curses does not let a
// program set, is the PC's white on black (curses is told so); every other
// foreground and background has a number of its own after it, so the 64
// pairs of an 8-colour terminal (xterm, screen, linux, ansi) hold all 8 x 8,
// and 128 pairs the 16 x 8 of a 16-colour one.
int ColourPairOf(const CursesStyle& style);
// The pairs a terminal needs to show every style with that many colours.
int ColourPairsNeeded(bool sixteen_colours);

class ConsoleTerminal : public KeySource, public IdleWork, public ConsoleHandover {
 public:
  enum class Where {
    kStandardStreams,     // standard input and output
    kControllingTerminal  // /dev/tty (the one-call mode)
  };

  ConsoleTerminal(TextScreen& screen, Keyboard& keyboard);
  ~ConsoleTerminal() override;
  ConsoleTerminal(const ConsoleTerminal&) = delete;
  ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

  // Takes the terminal over; false (and nothing changed) when there is none.
  bool Open(Where where);
  bool IsOpen() const { return curses_ != nullptr; }
  // Gives the terminal back as it was.
  void Close();

  // Reads the waiting keys into the keyboard (unless it did so less than a
  // millisecond ago) and draws what changed, when it is due.
  void PollKeys() override;

  // A local run's child gets the terminal: ncurses steps aside (the terminal
  // back in the modes it had before the board took it) and comes back with
  // the whole screen drawn again. Nothing is read or drawn in between.
  int InputDescriptor() const override;
  int OutputDescriptor() const override;
  void Suspend() override;
  void Resume() override;
  // Draws the changed cells now (every cell with force).
  void Draw(bool force);

  // IdleWork: the terminal's input and the resize signal's pipe; the time the
  // changed cells are due; reading and drawing.
  void WatchedFds(std::vector<int>& fds) override;
  std::chrono::steady_clock::time_point Due() override;
  void Run(bool readable) override;

 private:
  struct Curses;
  struct Look;
  const Look& LookOf(uint8_t attribute);
  bool Active() const;
  bool HungUp() const;
  void Service(bool read_keys);
  void TakeResize();
  bool ScreenChanged() const;
  void ReadKeys(bool& any);
  void PushKey(const BiosKey& key);
  int PairFor(const CursesStyle& style);

  TextScreen& screen_;
  Keyboard& keyboard_;
  // ncurses is used from the thread that opened the terminal only; a poll
  // from any other thread does nothing.
  std::thread::id owner_;
  std::unique_ptr<Curses> curses_;
  bool suspended_ = false;
  uint64_t drawn_generation_ = 0;
  std::chrono::steady_clock::time_point last_draw_{};
  std::chrono::steady_clock::time_point last_read_{};
  // PollKeys reads the clock only every polls_unclocked_ calls.
  std::atomic<uint64_t> polls_{0};
  std::atomic<uint64_t> polls_unclocked_{0};
  std::chrono::steady_clock::time_point clocked_at_{};
  bool input_pending_ = false;  // the last read stopped at its limit of keys
};

}  // namespace platform
