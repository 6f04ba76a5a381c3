/*
 * Turns the bytes typed at a modem in command state into changed settings, requests and framed
 * replies. AtLineReader::Take gathers one line, RunAtCommands applies it to a ModemProfile and
 * returns an AtOutcome, and the Format functions shape replies by that profile's quiet and verbal
 * flags. The commands of a line run from left to right and change the profile at once, so later
 * ones already work under the new settings and an error undoes nothing.
 */
#include "platform/lines/at_command.h"

#include <array>

namespace platform {
namespace {

// Reads the decimal number at pos (none: 0); values past 9999 stay 9999 so a
// long run of digits cannot overflow.
unsigned ReadNumber(std::string_view text, size_t& pos) {
  unsigned value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + static_cast<unsigned>(text[pos] - '0');
    // Cutting back after each digit keeps the next step at 99999 or less. The result still exceeds
    // every limit the commands check, so a long number is refused rather than wrapped into range.
    if (value > 9999) value = 9999;
    ++pos;
  }
  return value;
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A setting taken by a letter (or "&" and a letter) and a number up to max.
struct Setting {
  bool ampersand;
  char letter;
  unsigned max;
  // Gets a value already checked against max, so setters do no range check of their own.
  void (*set)(ModemProfile&, uint8_t);
};

// The ampersand flag is part of the key, which keeps &C apart from a plain C. B, P and T are
// accepted but change nothing; a max of 0 lets P and T pass only with no number or with 0.
constexpr std::array<Setting, 13> kSettings{{
    {false, 'E', 1, [](ModemProfile& p, uint8_t v) { p.echo = v != 0; }},
    {false, 'V', 1, [](ModemProfile& p, uint8_t v) { p.verbal = v != 0; }},
    {false, 'Q', 1, [](ModemProfile& p, uint8_t v) { p.quiet = v != 0; }},
    {false, 'X', 4, [](ModemProfile& p, uint8_t v) { p.result_set = v; }},
    {false, 'M', 3, [](ModemProfile& p, uint8_t v) { p.speaker = v; }},
    {false, 'L', 3, [](ModemProfile& p, uint8_t v) { p.volume = v; }},
    {false, 'B', 1, [](ModemProfile&, uint8_t) {}},
    {false, 'P', 0, [](ModemProfile&, uint8_t) {}},
    {false, 'T', 0, [](ModemProfile&, uint8_t) {}},
    {true, 'C', 1, [](ModemProfile& p, uint8_t v) { p.dcd_mode = v; }},
    {true, 'D', 3, [](ModemProfile& p, uint8_t v) { p.dtr_mode = v; }},
    {true, 'K', 6, [](ModemProfile& p, uint8_t v) { p.flow_control = v; }},
    {true, 'S', 1, [](ModemProfile& p, uint8_t v) { p.dsr_mode = v; }},
}};

const Setting* FindSetting(bool ampersand, char letter) {
  for (const Setting& s : kSettings) {
    if (s.ampersand == ampersand && s.letter == letter) return &s;
  }
  return nullptr;
}

AtOutcome Fail(AtOutcome& out) {
  out.error = true;
  return out;
}

// Needs a value of at most 999, since a longer text would wrap the unsigned count of zeros.
// Register values end at 255, and 7 gives "007".
std::string ThreeDigits(unsigned value) {
  std::string text = std::to_string(value);
  return std::string(3 - text.size(), '0') + text;
}

}  // namespace

std::optional<ConnectReport> ConnectReportFor(uint32_t speed) {
  switch (speed) {
    case 300:
      return ConnectReport{1, "CONNECT"};
    case 1200:
      return ConnectReport{5, "CONNECT 1200"};
    case 2400:
      return ConnectReport{10, "CONNECT 2400"};
    case 4800:
      return ConnectReport{11, "CONNECT 4800"};
    case 9600:
      return ConnectReport{12, "CONNECT 9600"};
    case 19200:
      return ConnectReport{14, "CONNECT 19200"};
    default:
      return std::nullopt;
  }
}

std::string FormatResult(const ModemProfile& profile, ResultCode code, uint32_t connect_speed) {
  if (profile.quiet) return "";
  uint8_t number = static_cast<uint8_t>(code);
  std::string_view text;
  switch (code) {
    case ResultCode::kOk:
      text = "OK";
      break;
    case ResultCode::kConnect: {
      text = "CONNECT";
      std::optional<ConnectReport> report = ConnectReportFor(connect_speed);
      // At 2400 with X4 the reply is 10 or "CONNECT 2400". With X0, or at a speed without a
      // report, it stays 1 or "CONNECT".
      if (report && profile.result_set > 0) {
        number = report->code;
        text = report->text;
      }
      break;
    }
    case ResultCode::kRing:
      text = "RING";
      break;
    case ResultCode::kNoCarrier:
      text = "NO CARRIER";
      break;
    case ResultCode::kError:
      text = "ERROR";
      break;
    case ResultCode::kNoDialtone:
      text = "NO DIALTONE";
      break;
    case ResultCode::kBusy:
      text = "BUSY";
      break;
    case ResultCode::kNoAnswer:
      text = "NO ANSWER";
      break;
  }
  if (!profile.verbal) return std::to_string(number) + "\r";
  return "\r\n" + std::string(text) + "\r\n";
}

std::string FormatInfo(const ModemProfile& profile, std::string_view text) {
  if (profile.quiet) return "";
  if (!profile.verbal) return std::string(text) + "\r\n";
  return "\r\n" + std::string(text) + "\r\n";
}

// For "E0S7=30" the loop clears echo, then stores 30 in register 7. Each branch must move pos past
// what it used, because the next pass takes the character at pos as a new command.
AtOutcome RunAtCommands(ModemProfile& profile, std::string_view commands) {
  AtOutcome out;
  size_t pos = 0;
  while (pos < commands.size()) {
    char c = Upper(commands[pos++]);
    if (c == ' ') continue;
    if (c == 'A') {  // answer: the rest of the line is not looked at
      out.answer = true;
      return out;
    }
    if (c == 'D') {  // dial: the rest of the line is the number
      out.dial = true;
      return out;
    }
    if (c == 'Z') {
      unsigned n = ReadNumber(commands, pos);
      if (n > 1) return Fail(out);
      profile = ModemProfile{};
      out.reset = true;
      out.hook = HookRequest::kOnHook;
      continue;
    }
    if (c == 'H') {
      unsigned n = ReadNumber(commands, pos);
      if (n > 1) return Fail(out);
      out.hook = n == 0 ? HookRequest::kOnHook : HookRequest::kOffHook;
      continue;
    }
    if (c == 'O') {
      unsigned n = ReadNumber(commands, pos);
      if (n > 1) return Fail(out);
      // Returning here leaves the rest of the line unrun, but what earlier commands put into out
      // still counts.
      out.online = true;
      return out;
    }
    if (c == 'I') {
      unsigned n = ReadNumber(commands, pos);
      if (n > 9) return Fail(out);
      out.info += FormatInfo(profile, "Orbinex virtual modem");
      continue;
    }
    if (c == 'S') {
      unsigned reg = ReadNumber(commands, pos);
      // A register number with nothing after it is an error, so "S7" alone fails. The check on pos
      // also guards the reads of commands[pos] below.
      if (reg >= kSRegisters || pos >= commands.size()) return Fail(out);
      if (commands[pos] == '?') {
        ++pos;
        out.info += FormatInfo(profile, ThreeDigits(profile.s[reg]));
        continue;
      }
      if (commands[pos] != '=') return Fail(out);
      ++pos;
      // No digits read as 0, so "S0=" stores 0 just as "S0=0" does.
      unsigned value = ReadNumber(commands, pos);
      if (value > 255) return Fail(out);
      profile.s[reg] = static_cast<uint8_t>(value);
      continue;
    }
    bool ampersand = false;
    if (c == '&') {
      // A lone "&" at the end of the line has no letter to read.
      if (pos >= commands.size()) return Fail(out);
      ampersand = true;
      c = Upper(commands[pos++]);
      if (c == 'F') {
        unsigned n = ReadNumber(commands, pos);
        if (n > 0) return Fail(out);
        profile = ModemProfile{};
        out.reset = true;
        continue;
      }
      if (c == 'W') {  // there is no stored profile to write
        unsigned n = ReadNumber(commands, pos);
        if (n > 1) return Fail(out);
        continue;
      }
    }
    // &F and &W were dealt with above; other ampersand commands and the remaining plain letters
    // must be in the table, or the line fails.
    const Setting* setting = FindSetting(ampersand, c);
    if (setting == nullptr) return Fail(out);
    unsigned value = ReadNumber(commands, pos);
    if (value > setting->max) return Fail(out);
    // The largest max in the table is 6, so the cast loses nothing.
    setting->set(profile, static_cast<uint8_t>(value));
  }
  return out;
}

// Matches "AT" one byte at a time, so a command may arrive split over any number of calls. Bytes
// outside a command are dropped without an event.
AtLineReader::Event AtLineReader::Take(uint8_t byte, uint8_t end_of_line, uint8_t backspace) {
  char c = static_cast<char>(byte);
  switch (state_) {
    case State::kIdle:
      if (Upper(c) == 'A') state_ = State::kSawA;
      return Event::kNone;
    case State::kSawA:
      if (Upper(c) == 'T') {
        state_ = State::kCollecting;
        line_.clear();
        overflow_ = false;
      } else if (c == '/') {
        state_ = State::kIdle;
        // line_ is cleared only when "AT" is complete or by Reset, so Line() still holds the
        // earlier line to repeat.
        return Event::kRepeat;
      } else if (Upper(c) != 'A') {
        state_ = State::kIdle;
      }
      return Event::kNone;
    case State::kCollecting:
      // The end-of-line and backspace tests come before the filter for control characters, which
      // would otherwise swallow CR (13) and BS (8).
      if (byte == end_of_line) {
        state_ = State::kIdle;
        return Event::kLine;
      }
      if (byte == backspace) {
        // On an empty line there is nothing to remove, and the "AT" itself cannot be edited away.
        if (!line_.empty()) line_.pop_back();
        return Event::kNone;
      }
      if (byte < 0x20 || byte >= 0x7F) return Event::kNone;
      if (line_.size() < kMaxCommandLine) {
        line_.push_back(c);
      } else {
        // Further characters are dropped, not stored, and the flag stays set until the next "AT"
        // or Reset.
        overflow_ = true;
      }
      return Event::kNone;
  }
  return Event::kNone;
}

// Also forgets the stored line, so after this Line() is empty for a repeat.
void AtLineReader::Reset() {
  state_ = State::kIdle;
  line_.clear();
  overflow_ = false;
}

}  // namespace platform
