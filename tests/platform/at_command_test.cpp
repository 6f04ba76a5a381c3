/*
 * Exercises the path from raw bytes to modem replies: AtLineReader picks command lines out of a
 * byte stream, RunAtCommands applies the text after AT to a ModemProfile, and FormatResult renders
 * a result code under that profile's settings. The profile is the state that lasts between command
 * lines, while the returned AtOutcome tells the caller what to do next, such as answer, dial or
 * change the hook. The table tests give each row a new profile, so no row depends on an earlier
 * one.
 */
#include "platform/lines/at_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

struct LineCase {
  const char* commands;  // what follows "AT"
  bool error;
  std::string info;
};

TEST(AtCommands, LinesGiveOkOrError) {
  // Commands run left to right, so S0=3S0? reads back 003, padded to three digits. A missing
  // number counts as 0 for X but is an error for a bare S0. Register 37 is accepted and 38 is not.
  // The 20-digit value must be refused as too large: cut down to its low byte it would be 255 and
  // look valid.
  const std::vector<LineCase> cases = {
      {"", false, ""},
      {"Z", false, ""},
      {"&F", false, ""},
      {"E0V0Q0X4M1L2&C1&D2S0=1", false, ""},
      {"e0 v0 s0=1", false, ""},
      {"S0?", false, "\r\n000\r\n"},
      {"S2?", false, "\r\n043\r\n"},
      {"S0=3S0?", false, "\r\n003\r\n"},
      {"S37=255", false, ""},
      {"S38=1", true, ""},
      {"S0=256", true, ""},
      {"S0", true, ""},
      {"S0=1X", false, ""},
      {"E2", true, ""},
      {"X5", true, ""},
      {"&D4", true, ""},
      {"&C2", true, ""},
      {"&K3&S0&W", false, ""},
      {"&", true, ""},
      {"J", true, ""},
      {"M0L0B0", false, ""},
      {"H", false, ""},
      {"H1", false, ""},
      {"H2", true, ""},
      {"I", false, "\r\nOrbinex virtual modem\r\n"},
      {"S0=99999999999999999999", true, ""},
  };
  for (const LineCase& c : cases) {
    ModemProfile profile;
    AtOutcome out = RunAtCommands(profile, c.commands);
    EXPECT_EQ(out.error, c.error) << "AT" << c.commands;
    EXPECT_EQ(out.info, c.info) << "AT" << c.commands;
  }
}

TEST(AtCommands, SettingsTakeEffectInOrder) {
  ModemProfile profile;
  AtOutcome out = RunAtCommands(profile, "E0V0Q1X0M2L3&C0&D0S0=2S7=30");
  EXPECT_FALSE(out.error);
  EXPECT_FALSE(profile.echo);
  EXPECT_FALSE(profile.verbal);
  EXPECT_TRUE(profile.quiet);
  EXPECT_EQ(profile.result_set, 0);
  EXPECT_EQ(profile.speaker, 2);
  EXPECT_EQ(profile.volume, 3);
  EXPECT_EQ(profile.dcd_mode, 0);
  EXPECT_EQ(profile.dtr_mode, 0);
  EXPECT_EQ(profile.s[0], 2);
  EXPECT_EQ(profile.s[7], 30);

  // Reset runs on the profile changed above, so equality with a default one proves that the
  // settings were restored. It also asks the caller to hang up, which the profile alone could not
  // express.
  out = RunAtCommands(profile, "Z");
  EXPECT_TRUE(out.reset);
  EXPECT_EQ(out.hook, HookRequest::kOnHook);
  EXPECT_EQ(profile, ModemProfile{});
}

// There is no rollback: E0 has taken effect when the unknown J stops the line, and V0 is never
// reached, so verbal keeps its default.
TEST(AtCommands, CommandsBeforeAFaultStayDone) {
  ModemProfile profile;
  AtOutcome out = RunAtCommands(profile, "E0JV0");
  EXPECT_TRUE(out.error);
  EXPECT_FALSE(profile.echo);
  EXPECT_TRUE(profile.verbal);
}

TEST(AtCommands, AnswerDialOnlineAndHook) {
  ModemProfile profile;
  EXPECT_TRUE(RunAtCommands(profile, "A").answer);
  AtOutcome answer = RunAtCommands(profile, "S0=1AE0");  // the rest after A is not run
  EXPECT_TRUE(answer.answer);
  EXPECT_TRUE(profile.echo);
  EXPECT_TRUE(RunAtCommands(profile, "DT5551234").dial);
  EXPECT_TRUE(RunAtCommands(profile, "O").online);
  EXPECT_EQ(RunAtCommands(profile, "H0").hook, HookRequest::kOnHook);
  EXPECT_EQ(RunAtCommands(profile, "H1").hook, HookRequest::kOffHook);
  // When one line holds two hook commands, the later one decides the request.
  EXPECT_EQ(RunAtCommands(profile, "H1H0").hook, HookRequest::kOnHook);
}

struct ResultCase {
  bool verbal;
  bool quiet;
  uint8_t result_set;
  ResultCode code;
  uint32_t speed;
  std::string bytes;
};

TEST(AtCommands, ResultCodesAreFramedAsAModemFramesThem) {
  // Words are framed by CR LF on both sides, digits end in a bare CR. Under result set 4 the
  // connect code depends on the speed, for example 5 for 1200 and 10 for 2400; under set 0 it is
  // the plain 1 or CONNECT at 2400 as well. Quiet suppresses the output in either form.
  const std::vector<ResultCase> cases = {
      {false, false, 4, ResultCode::kOk, 0, "0\r"},
      {true, false, 4, ResultCode::kOk, 0, "\r\nOK\r\n"},
      {false, false, 4, ResultCode::kRing, 0, "2\r"},
      {true, false, 4, ResultCode::kRing, 0, "\r\nRING\r\n"},
      {false, false, 4, ResultCode::kNoCarrier, 0, "3\r"},
      {true, false, 4, ResultCode::kNoCarrier, 0, "\r\nNO CARRIER\r\n"},
      {false, false, 4, ResultCode::kError, 0, "4\r"},
      {true, false, 4, ResultCode::kError, 0, "\r\nERROR\r\n"},
      {false, false, 4, ResultCode::kConnect, 2400, "10\r"},
      {true, false, 4, ResultCode::kConnect, 2400, "\r\nCONNECT 2400\r\n"},
      {false, false, 4, ResultCode::kConnect, 1200, "5\r"},
      {true, false, 4, ResultCode::kConnect, 1200, "\r\nCONNECT 1200\r\n"},
      {false, false, 4, ResultCode::kConnect, 300, "1\r"},
      {true, false, 4, ResultCode::kConnect, 300, "\r\nCONNECT\r\n"},
      {false, false, 4, ResultCode::kConnect, 9600, "12\r"},
      {false, false, 0, ResultCode::kConnect, 2400, "1\r"},
      {true, false, 0, ResultCode::kConnect, 2400, "\r\nCONNECT\r\n"},
      {false, true, 4, ResultCode::kConnect, 2400, ""},
      {true, true, 4, ResultCode::kOk, 0, ""},
  };
  for (const ResultCase& c : cases) {
    ModemProfile profile;
    profile.verbal = c.verbal;
    profile.quiet = c.quiet;
    profile.result_set = c.result_set;
    EXPECT_EQ(FormatResult(profile, c.code, c.speed), c.bytes)
        << "V" << c.verbal << " Q" << c.quiet << " X" << int{c.result_set} << " code "
        << int{static_cast<uint8_t>(c.code)} << " at " << c.speed;
  }
}

// Numeric mode drops the CR LF before the information text but keeps both characters after it,
// unlike a numeric result code, which ends in CR alone.
TEST(AtCommands, NumericInformationTextEndsWithCrLf) {
  ModemProfile profile;
  profile.verbal = false;
  EXPECT_EQ(RunAtCommands(profile, "S0?").info, "000\r\n");
}

// Feeds bytes to a reader and lists what each complete line was.
std::vector<std::string> Lines(std::string_view bytes) {
  AtLineReader reader;
  std::vector<std::string> lines;
  for (char c : bytes) {
    // The last two arguments are the line-end and backspace characters, CR and BS. The cast keeps
    // a byte such as 0xFF at 255 where char is signed.
    switch (reader.Take(static_cast<uint8_t>(c), 13, 8)) {
      case AtLineReader::Event::kLine:
        // An overlong line is reported once, at its end, so the overflow flag has to be checked
        // before the text is used.
        lines.push_back(reader.Overflow() ? "<overflow>" : reader.Line());
        break;
      case AtLineReader::Event::kRepeat:
        lines.push_back("<repeat>");
        break;
      case AtLineReader::Event::kNone:
        break;
    }
  }
  return lines;
}

TEST(AtLineReader, PicksCommandLinesOutOfTheBytes) {
  using Lines_ = std::vector<std::string>;
  EXPECT_EQ(Lines("ATZ\r"), Lines_{"Z"});
  EXPECT_EQ(Lines("atz\r"), Lines_{"z"});
  EXPECT_EQ(Lines("+++ATH0\rATZ\r"), (Lines_{"H0", "Z"}));
  EXPECT_EQ(Lines("junk\r\nAT\r"), Lines_{""});
  // The second A starts the match afresh, so a doubled A does not lose the command. The space
  // after AT is passed on for the command parser to skip.
  EXPECT_EQ(Lines("AAT E1\r"), Lines_{" E1"});
  EXPECT_EQ(Lines("ATE1X\bV0\r"), Lines_{"E1V0"});
  // A/ takes effect at its slash, without waiting for a CR.
  EXPECT_EQ(Lines("ATS0=1\rA/"), (Lines_{"S0=1", "<repeat>"}));
  EXPECT_EQ(Lines("ATE0\x01\x7f\xff\r"), Lines_{"E0"});
  EXPECT_EQ(Lines("ATE0"), Lines_{});
  // The limit counts the characters after AT, so exactly kMaxCommandLine of them still fit. With
  // one more the line is lost, but the reader recovers at the CR and takes the next command
  // normally.
  EXPECT_EQ(Lines("AT" + std::string(kMaxCommandLine, 'E') + "\r"),
            Lines_{std::string(kMaxCommandLine, 'E')});
  EXPECT_EQ(Lines("AT" + std::string(kMaxCommandLine + 1, 'E') + "\rATZ\r"),
            (Lines_{"<overflow>", "Z"}));
}

}  // namespace
}  // namespace platform
