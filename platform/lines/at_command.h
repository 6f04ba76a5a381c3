// The Hayes command interpreter of the virtual modem, kept free of sockets and
// threads so that it can be tested and fuzzed on its own.
//
// AtLineReader picks command lines out of the bytes the board sends while the
// modem is in command state: it waits for "AT" (either case), collects up to
// kMaxCommandLine characters until the S3 character (CR), lets the S5
// character (backspace) edit, and recognises "A/" (repeat the last line).
// RunAtCommands carries out the commands of one line on a ModemProfile and
// says what the modem must do with its call; FormatResult and FormatInfo frame
// what goes back to the board, as a real modem frames it: numeric codes are
// the digits then CR, verbal codes are CR LF, the text, CR LF.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr size_t kMaxCommandLine = 255;
inline constexpr size_t kSRegisters = 38;  // S0 to S37

// Numeric result codes.
enum class ResultCode : uint8_t {
  kOk = 0,
  kConnect = 1,
  kRing = 2,
  kNoCarrier = 3,
  kError = 4,
  kNoDialtone = 6,
  kBusy = 7,
  kNoAnswer = 8,
};

// The settings the commands change (what Z and &F bring back).
struct ModemProfile {
  bool echo = true;          // E
  bool verbal = true;        // V
  bool quiet = false;        // Q
  uint8_t result_set = 4;    // X: 0 gives CONNECT without the speed
  uint8_t speaker = 1;       // M
  uint8_t volume = 2;        // L
  uint8_t dcd_mode = 1;      // &C: 0 carrier detect always on, 1 follows the carrier
  uint8_t dtr_mode = 2;      // &D: 0 ignored, 1 command state, 2 hang up, 3 reset
  uint8_t flow_control = 3;  // &K (accepted; the virtual line needs none)
  uint8_t dsr_mode = 0;      // &S (accepted)
  std::array<uint8_t, kSRegisters> s = DefaultRegisters();

  static constexpr std::array<uint8_t, kSRegisters> DefaultRegisters() {
    std::array<uint8_t, kSRegisters> r{};
    r[2] = 43;  // escape character
    r[3] = 13;  // end of line
    r[4] = 10;  // line feed
    r[5] = 8;   // backspace
    r[6] = 2;
    r[7] = 50;
    r[8] = 2;
    r[9] = 6;
    r[10] = 14;
    r[11] = 95;
    r[12] = 50;
    return r;
  }
  bool operator==(const ModemProfile&) const = default;
};

// What a command line asks of the modem beyond its settings.
enum class HookRequest : uint8_t { kNone, kOnHook, kOffHook };

struct AtOutcome {
  bool error = false;  // the line ends with ERROR (commands before the fault took effect)
  bool reset = false;  // Z or &F: the profile was reset; Z also ends any call
  HookRequest hook = HookRequest::kNone;  // H0 hangs up, H1 takes the line off hook
  bool answer = false;                    // A
  bool online = false;                    // O: back to the call held in command state
  bool dial = false;                      // D: there is no outgoing line
  std::string info;                       // information text, already framed
};

// Runs the commands that follow "AT" on one line.
AtOutcome RunAtCommands(ModemProfile& profile, std::string_view commands);

// The bytes of a result code as the profile frames it ("" when quiet).
// connect_speed is used for kConnect.
std::string FormatResult(const ModemProfile& profile, ResultCode code, uint32_t connect_speed = 0);

// One line of information text (S register values, identification).
std::string FormatInfo(const ModemProfile& profile, std::string_view text);

// The numeric code and verbal text of a connect at this speed, for speeds a
// modem reports (300, 1200, 2400, 4800, 9600, 19200); nothing for others.
struct ConnectReport {
  uint8_t code;
  std::string_view text;
};
std::optional<ConnectReport> ConnectReportFor(uint32_t speed);

class AtLineReader {
 public:
  enum class Event : uint8_t { kNone, kLine, kRepeat };

  // Takes one byte from the board; kLine when a command line is complete
  // (Line() holds what followed "AT"), kRepeat for "A/".
  Event Take(uint8_t byte, uint8_t end_of_line, uint8_t backspace);
  const std::string& Line() const { return line_; }
  // The line was longer than kMaxCommandLine (it gives ERROR).
  bool Overflow() const { return overflow_; }
  void Reset();

 private:
  enum class State : uint8_t { kIdle, kSawA, kCollecting };
  State state_ = State::kIdle;
  std::string line_;
  bool overflow_ = false;
};

}  // namespace platform
