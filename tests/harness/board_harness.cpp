// The call-script harness. The board's thread only ever waits inside the
// virtual clock's Delay; before time moves on there, the settle hook lets the
// emulated UART and the simulated modem deliver what is in flight and then
// asks the condition the test is waiting for. Once it holds, time stops
// exactly there and the test thread goes on, so the board can only run ahead
// of the script where the script waits for it.
#include "tests/harness/board_harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "app/board_layers.h"
#include "core/serial_driver.h"

namespace {

// A real-time limit that turns a board that never reaches its next wait into
// a failed test instead of a hung one.
constexpr auto kSafetyLimit = std::chrono::seconds(20);
// Real milliseconds that RunUntil waits for the board at a stretch. Between two stretches it looks
// at the exit flag and the safety limit, because a board whose program has ended never comes to a
// hold.
constexpr uint32_t kHeldPollMs = 20;

}  // namespace

// The bytes are taken as unsigned, since with a signed char 0xB3 would be negative and miss the c
// >= 0x7f test; here it comes out as \xB3. A backslash the board sent is passed on unchanged, so
// the result is for reading and cannot be turned back into bytes.
std::string Visible(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n\n";
    } else if (c == 0x1b) {
      out += "\\e";
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out;
}

// Starts from DefaultConfig and puts each given line in the place of the line with the same key,
// so the order of the file stays as it was: "TOPBAUD 1200" takes the place of "TOPBAUD 2400".
std::vector<std::string> HarnessOptions::ConfigWith(std::initializer_list<std::string> lines) {
  std::vector<std::string> config = DefaultConfig();
  for (const std::string& line : lines) {
    bool replaced = false;
    for (std::string& old : config) {
      // The key is the first seven characters of a line. The loop goes on after a match, so for a
      // repeated key such as MSDESCR one given line replaces all four.
      if (old.compare(0, 7, line, 0, 7) == 0) {
        old = line;
        replaced = true;
      }
    }
    if (!replaced) config.push_back(line);
  }
  return config;
}

// What the test thread and the board's thread share. The mutex guards the condition, which the
// settle hook calls with the lock held; the two atomics are read without it.
struct BoardHarness::Shared {
  std::mutex mutex;
  // The condition of the wait in progress; empty while the test is not waiting.
  std::function<bool()> condition;
  std::atomic<bool> exited{false};
  std::atomic<int> exit_code{-1};
};

// Each line is a key of exactly seven characters, a blank and the value, which is what ConfigWith
// compares by. Keys without a value keep their blank.
std::vector<std::string> HarnessOptions::DefaultConfig() {
  return {
      "COMPORT 1",          "TOPBAUD 2400",
      "MINBAUD 300",        "BBSNAME Test Board",
      "MAINDRV ",           "MENUDRV ",
      "MESSDRV ",           "BULLDRV ",
      "USERDRV ",           "OPEN_BD TRUE",
      "ANSISCR TRUE",       "MODMRES ATZ",
      "MODMSTR ATE0V0S0=0", "MODMANS ATA",
      "MODMHNG ATH",        "MODMOFF ATH1",
      "MDMDELY 0",          "TFACTOR 30",
      "DFACTOR 5",          "MESS_OK 1",
      "FILE_OK 1",          "DOOR_OK 2",
      "UPLOADS 1",          "PRIVATE 9",
      "TOTFILE 3",          "TOTMESS 3",
      "MESSPRV 9",          "PMSAREA 3",
      "MSDESCR General",    "MSDESCR Public Notices",
      "MSDESCR Sysop Only", "MSDESCR Private Mail",
      "FLDESCR Main Files", "FLDESCR Utilities",
      "FLDESCR Uploads",    "FLDESCR Private Files",
      "SECDESC ",           "SECDESC ",
      "SECDESC ",           "SECDESC ",
  };
}

// Makes everything ready but starts no thread; that is left to Start or StartWith. ORBI.CNF is
// written before the board is built over the directory.
BoardHarness::BoardHarness(HarnessOptions options)
    : clock_(options.start), shared_(std::make_unique<Shared>()) {
  if (!options.config.empty()) {
    std::string cnf;
    for (const std::string& line : options.config)
      cnf += line + "\r\n";
    dir_.Write("ORBI.CNF", cnf);
  }
  board_ = std::make_unique<Board>(
      BoardPlatform{clock_, screen_, keyboard_, machine_, printer_, &programs_}, dir_.path());
  ConnectBoardLayers(*board_);
  // The modem can be put on its port only when COMPORT has been read, so the board gets a function
  // to call after its configuration instead of a line connected here.
  board_->ConnectLines = [this](Board& board) {
    machine_.ConnectLine(SerialPortNumber(board.config.COMPORT), &modem_);
  };
  // True lets virtual time move on, false holds it. The line is settled first so that the
  // condition sees the bytes already in flight. With no wait in progress the answer is false,
  // which keeps the board where it is while the test thread works.
  clock_.SetSettleHook([this] {
    machine_.Settle();
    std::lock_guard lock(shared_->mutex);
    if (!shared_->condition) return false;
    return !shared_->condition();
  });
}

// The board's thread uses nearly all members, so it has to be joined before any of them goes.
// Ending, the released clock and the lost carrier come first, as a board still held in a Delay
// could not return and the join would hang. Only then is the machine stopped and the modem taken
// off both lines.
BoardHarness::~BoardHarness() {
  board_->Ending = true;
  clock_.Release();
  modem_.SetCarrier(false);
  if (thread_.joinable()) thread_.join();
  machine_.Stop();
  machine_.ConnectLine(1, nullptr);
  machine_.ConnectLine(2, nullptr);
}

void BoardHarness::Start(std::vector<std::string> arguments) {
  StartWith(
      [arguments = std::move(arguments)](Board& board) { return RunBoard(board, arguments); });
}

void BoardHarness::StartWith(std::function<int(Board&)> procedure) {
  thread_ = std::thread([this, procedure = std::move(procedure)] {
    // The code is stored before the flag, so whoever sees exited set also reads the final exit
    // code.
    shared_->exit_code = procedure(*board_);
    shared_->exited = true;
  });
}

// The order matters: the configuration names the port, the port needs its modem before ResetCall
// uses it, and ConnectSpeed is set last so that it stands whatever ResetCall leaves there.
bool BoardHarness::OpenLine(Board& board) {
  if (!ReadConfiguration(board)) return false;
  if (board.ConnectLines) board.ConnectLines(board);
  OpenPrinter(board);
  if (!ResetCall(board)) return false;
  board.call.ConnectSpeed = board.config.TOPBAUD;
  return true;
}

bool BoardHarness::Exited() const {
  return shared_->exited;
}

// A condition that already holds costs no virtual time. Otherwise it is installed before the clock
// runs, so the board cannot pass a wait unchecked.
bool BoardHarness::RunUntil(const std::function<bool()>& condition, uint32_t virtual_ms) {
  if (condition()) return true;
  const uint64_t deadline = clock_.MonotonicMs() + virtual_ms;
  {
    std::lock_guard lock(shared_->mutex);
    // The end of the program and the virtual deadline hold the clock too, so a hold alone does not
    // mean success. The function refers to locals of this call and must be gone before it returns.
    shared_->condition = [&] {
      return condition() || shared_->exited || clock_.MonotonicMs() >= deadline;
    };
  }
  const auto give_up = std::chrono::steady_clock::now() + kSafetyLimit;
  clock_.SetRunning(true);
  bool held = false;
  while (!held && !shared_->exited) {
    held = clock_.WaitUntilHeld(kHeldPollMs);
    if (!held && std::chrono::steady_clock::now() > give_up) {
      ADD_FAILURE() << "the board did not reach a wait within the real-time safety limit";
      break;
    }
  }
  clock_.SetRunning(false);
  {
    std::lock_guard lock(shared_->mutex);
    shared_->condition = nullptr;
  }
  // After the program has ended the line may still be delivering its last bytes.
  if (shared_->exited) machine_.Settle();
  // Asked once more on the test's thread, since the wait may have ended by deadline or exit, and
  // the last bytes may have come only now.
  return condition();
}

// The join is done once; a later call finds the thread joined and gives the same code again.
int BoardHarness::WaitForExit(uint32_t virtual_ms) {
  RunUntil([this] { return shared_->exited.load(); }, virtual_ms);
  if (!shared_->exited) return -1;
  if (thread_.joinable()) thread_.join();
  return shared_->exit_code;
}

std::string BoardHarness::ResultCode(uint16_t speed) {
  switch (speed) {
    case 1200:
      return "5\r";
    case 300:
      return "1\r";
    default:
      return "10\r";
  }
}

bool BoardHarness::Call(uint16_t speed) {
  // The modem rings once the board waits for callers, its wait screen shown.
  if (!ExpectScreen("Awaiting Caller: ")) return false;
  // The answer command is looked for from here on, so one sent for an earlier call is not taken
  // for this one.
  const size_t before = modem_.Transmitted().size();
  if (!board_->config.MODMANS.empty()) {
    modem_.SetRing(true);
    const std::string answer = board_->config.MODMANS + "\r";
    const bool answered =
        RunUntil([&] { return modem_.Transmitted().find(answer, before) != std::string::npos; });
    modem_.SetRing(false);
    if (!answered) {
      ADD_FAILURE() << "the board did not answer the ring";
      return false;
    }
  }
  modem_.SetCarrier(true);
  modem_.Send(ResultCode(speed));
  // Time stands still between the waits, so what has been transmitted up to here is modem commands
  // and no part of the greeting is skipped.
  consumed_ = modem_.Transmitted().size();
  const size_t connected = consumed_;
  // The board reads the result, flushes its input and only then writes to
  // the caller, so the caller's first keys are never flushed away.
  const bool greeted = RunUntil([&] { return modem_.Transmitted().size() > connected; });
  if (!greeted) ADD_FAILURE() << "the board sent nothing to the caller after the connect";
  return greeted;
}

void BoardHarness::Send(std::string_view bytes) {
  modem_.Send(bytes);
}

void BoardHarness::DropCarrier() {
  modem_.SetCarrier(false);
}

bool BoardHarness::Expect(std::string_view text, uint32_t virtual_ms) {
  if (Await(text, virtual_ms)) return true;
  ADD_FAILURE() << "expected the caller to get:\n"
                << Visible(text) << "\nbut after the last match the caller got:\n"
                << Visible(modem_.Transmitted().substr(consumed_));
  return false;
}

// Text before the match is skipped as well: with consumed_ at 100 and five bytes found at 120,
// consumed_ becomes 125. The last evaluation in RunUntil sets the position that is used here.
bool BoardHarness::Await(std::string_view text, uint32_t virtual_ms) {
  size_t found = std::string::npos;
  const bool seen = RunUntil(
      [&] {
        found = modem_.Transmitted().find(text, consumed_);
        return found != std::string::npos;
      },
      virtual_ms);
  if (seen) consumed_ = found + text.size();
  return seen;
}

// Leaves consumed_ alone, so a later Expect can still match what this returned.
std::string BoardHarness::Pending() {
  Settle();
  const std::string all = modem_.Transmitted();
  return consumed_ < all.size() ? all.substr(consumed_) : std::string();
}

std::string BoardHarness::AllOutput() const {
  return modem_.Transmitted();
}

// A condition that never holds leaves only the deadline or the end of the program to stop the
// wait.
void BoardHarness::RunFor(uint32_t virtual_ms) {
  RunUntil([] { return false; }, virtual_ms);
}

void BoardHarness::Settle(uint32_t virtual_ms) {
  RunFor(virtual_ms);
}

void BoardHarness::PressKey(uint8_t character, uint8_t scan_code) {
  keyboard_.Push(character, scan_code);
}

void BoardHarness::PressFunctionKey(uint8_t scan_code) {
  keyboard_.PushExtended(scan_code);
}

void BoardHarness::TypeAtConsole(std::string_view text) {
  for (char c : text)
    keyboard_.Push(static_cast<uint8_t>(c), 0);
}

// Rows count from 1 and are searched one at a time, so a text that runs over the end of a row is
// not found.
bool BoardHarness::ExpectScreen(std::string_view text, uint32_t virtual_ms) {
  auto on_screen = [&] {
    for (int row = 1; row <= platform::TextScreen::kRows; ++row)
      if (screen_.RowText(row).find(text) != std::string::npos) return true;
    return false;
  };
  if (RunUntil(on_screen, virtual_ms)) return true;
  std::string rows;
  for (int row = 1; row <= platform::TextScreen::kRows; ++row)
    rows += std::to_string(row) + ": " + screen_.RowText(row) + "\n";
  ADD_FAILURE() << "expected the local screen to show \"" << text << "\"; it shows:\n" << rows;
  return false;
}
