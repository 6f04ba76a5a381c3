// The call-script harness: one board over a temporary directory with the
// virtual clock, the text screen, a scripted keyboard and the simulated modem
// behind the emulated UART on the configured port. The board's start-up and
// call cycle run on a thread of their own; the test plays the caller, the
// modem and the sysop.
//
// Virtual time moves only while the test waits for the board (Expect...,
// RunFor, WaitForExit), and stops at the first Delay after what the test waits
// for has happened, so a script runs the same however slow the machine is.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/call_cycle.h"
#include "core/board.h"
#include "core/configuration.h"
#include "platform/console/text_screen.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/printer.h"
#include "tests/doubles/sim_modem.h"
#include "tests/doubles/virtual_clock.h"
#include "tests/harness/recording_runner.h"
#include "tests/harness/temp_dir.h"

struct HarnessOptions {
  platform::DosDateTime start{1993, 3, 5, 5, 9, 7, 0, 0};  // 5 March 1993, 9:07
  // ORBI.CNF lines (written with CR LF); without them no ORBI.CNF is written.
  std::vector<std::string> config = DefaultConfig();
  static std::vector<std::string> DefaultConfig();
  // The default ORBI.CNF with some keys given other values (a line whose key
  // is not there yet is added).
  static std::vector<std::string> ConfigWith(std::initializer_list<std::string> lines);
};

// Caller bytes made readable in failure messages: CR as \r, LF as \n and a
// line break, ESC as \e, other control bytes as \xNN.
std::string Visible(std::string_view bytes);

class BoardHarness {
 public:
  explicit BoardHarness(HarnessOptions options = {});
  ~BoardHarness();
  BoardHarness(const BoardHarness&) = delete;
  BoardHarness& operator=(const BoardHarness&) = delete;

  TempDir& dir() { return dir_; }
  Board& board() { return *board_; }
  platform::VirtualClock& clock() { return clock_; }
  platform::TextScreen& screen() { return screen_; }
  platform::Keyboard& keyboard() { return keyboard_; }
  platform::SimModem& modem() { return modem_; }
  // The outside programs the board ran (none is really started).
  RecordingRunner& programs() { return programs_; }

  // Runs RunBoard with these arguments on the board's thread.
  void Start(std::vector<std::string> arguments = {});
  // Runs a procedure of the test's own on the board's thread in place of
  // RunBoard (its result is the exit code), for scripts that drive one
  // operation over a line made ready by OpenLine.
  void StartWith(std::function<int(Board&)> procedure);
  // On the board's thread: reads ORBI.CNF, connects the simulated modem and
  // opens the port as a call start does (ResetCall), at the configured
  // TOPBAUD; false when any step fails.
  static bool OpenLine(Board& board);
  // Lets time run until the program ends; its exit code, or -1 when it has
  // not ended within the virtual time given.
  int WaitForExit(uint32_t virtual_ms = 600'000);
  bool Exited() const;

  // A whole incoming call on the simulated modem: waits until the board shows
  // its wait screen ("Awaiting Caller: "), then rings until the board
  // sends the answer command (with MODMANS empty it does not ring: the modem
  // answers by itself), raises the carrier and sends the connect result for
  // the speed (2400 "10", 1200 "5", 300 "1", each with a CR), and lets time
  // run until the board has taken the result and sent the caller its first
  // byte. What went to the modem before the carrier (its commands) is
  // dropped; everything since is left for Expect. False when the board did
  // not answer or sent the caller nothing.
  bool Call(uint16_t speed = 2400);
  // The caller's bytes.
  void Send(std::string_view bytes);
  // The caller hangs up (carrier down).
  void DropCarrier();

  // Lets time run until the board's output to the caller, since the last
  // Expect, holds the text; consumes it up to and including the text. On
  // failure records a test failure showing what was seen, and returns false.
  bool Expect(std::string_view text, uint32_t virtual_ms = 120'000);
  // Expect without the test failure: false, and nothing consumed, when the
  // text has not come within the virtual time (a script that may go astray).
  bool Await(std::string_view text, uint32_t virtual_ms = 120'000);
  // Output the caller got that no Expect has consumed yet (after letting the
  // board reach its next wait).
  std::string Pending();
  // Everything the caller got in this harness's life.
  std::string AllOutput() const;
  // Lets time run for this long (or until the program ends).
  void RunFor(uint32_t virtual_ms);
  // Lets time run until the board waits with nothing left to do now (it is
  // blocked in a key wait), at most virtual_ms.
  void Settle(uint32_t virtual_ms = 50);
  // Lets time run until the condition holds (checked whenever the board is
  // about to let time pass, and once before), the program ends or virtual_ms
  // have passed; the condition's value at the end. The condition runs on the
  // board's thread while the board waits.
  bool RunUntil(const std::function<bool()>& condition, uint32_t virtual_ms = 120'000);
  // The connect result the simulated modem gives for a speed (with its CR):
  // "5" for 1200, "1" for 300, and "10" (2400) for every other speed, since
  // the board knows no other codes.
  static std::string ResultCode(uint16_t speed);

  // The sysop's keyboard.
  void PressKey(uint8_t character, uint8_t scan_code = 0);
  void PressFunctionKey(uint8_t scan_code);
  void TypeAtConsole(std::string_view text);

  // The local screen.
  std::string ScreenRow(int row) const { return screen_.RowText(row); }
  platform::Cell Cell(int column, int row) const { return screen_.ReadCell(column, row); }
  // Lets time run until some row of the local screen holds the text.
  bool ExpectScreen(std::string_view text, uint32_t virtual_ms = 120'000);

 private:
  TempDir dir_;
  platform::VirtualClock clock_;
  platform::TextScreen screen_;
  platform::Keyboard keyboard_;
  // The modem outlives the machine whose UART holds it.
  platform::SimModem modem_;
  platform::Machine machine_;
  platform::Printer printer_;
  RecordingRunner programs_;
  std::unique_ptr<Board> board_;
  std::thread thread_;
  struct Shared;
  std::unique_ptr<Shared> shared_;
  size_t consumed_ = 0;  // caller output taken by Expect (or dropped by Call)
};
