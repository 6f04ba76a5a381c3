#include "platform/lines/telnet_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

const std::string kIac = "\xff";
const std::string kWill = "\xff\xfb";
const std::string kWont = "\xff\xfc";
const std::string kDo = "\xff\xfd";
const std::string kDont = "\xff\xfe";
const std::string kSb = "\xff\xfa";
const std::string kSe = "\xff\xf0";
// Built by count because the literal "\x00" would convert to an empty string, and each sequence
// using it would lose its option byte.
const std::string kBinary(1, '\0');
const std::string kEcho = "\x01";
const std::string kSga = "\x03";
const std::string kTtype = "\x18";
const std::string kNaws = "\x1f";

struct Received {
  std::string data;
  std::string reply;
};

Received Feed(TelnetStream& stream, const std::string& bytes) {
  Received r;
  stream.Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r.data, r.reply);
  return r;
}

std::string Out(TelnetStream& stream, const std::string& bytes) {
  std::string wire;
  stream.Send(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), wire);
  return wire;
}

// A stream whose caller has answered every offer as a willing client would.
TelnetStream& Agreed(TelnetStream& stream) {
  std::string wire;
  stream.Start(wire);
  // One batch of five answers, in the order in which Start makes its offers; after it both
  // directions are binary.
  Feed(stream, kDo + kEcho + kDo + kSga + kWill + kSga + kDo + kBinary + kWill + kBinary);
  return stream;
}

TEST(TelnetStream, OffersEchoSgaAndBinaryAndAsksForTheTerminalType) {
  TelnetStream stream(true);
  std::string wire;
  stream.Start(wire);
  EXPECT_EQ(wire, kWill + kEcho + kWill + kSga + kDo + kSga + kWill + kBinary + kDo + kBinary +
                      kDo + kTtype);
  EXPECT_EQ(stream.TerminalTypeAnswer(), TelnetStream::TypeAnswer::kAwaited);
}

// The caller's terminal type: asked for (SB TTYPE SEND) once it agrees, the
// first name it gives kept, cut to 40 characters; an agreement withdrawn is
// an answer too (a plain refusal, WONT to the DO, libtelnet takes without a
// word: the modem's wait for a name ends it).
TEST(TelnetStream, TheTerminalTypeIsAskedForAndTheFirstAnswerKept) {
  const std::string send = kSb + kTtype + "\x01" + kSe;
  const std::string is = kSb + kTtype + std::string(1, '\0');
  struct Case {
    const char* name;
    std::vector<std::string> from_caller;
    std::string reply;
    TelnetStream::TypeAnswer answer;
    std::string type;
  };
  const Case cases[] = {
      {"a terminal that says its type",
       {kWill + kTtype, is + "XTERM-256COLOR" + kSe},
       send,
       TelnetStream::TypeAnswer::kGiven,
       "XTERM-256COLOR"},
      {"the answer split between reads",
       {kWill + kTtype + is + "sync", "term" + kIac, "\xf0"},
       send,
       TelnetStream::TypeAnswer::kGiven,
       "syncterm"},
      {"only the first of several names",
       {kWill + kTtype, is + "ANSI" + kSe + is + "VT100" + kSe},
       send,
       TelnetStream::TypeAnswer::kGiven,
       "ANSI"},
      {"a name cut to 40",
       {kWill + kTtype, is + std::string(60, 'x') + kSe},
       send,
       TelnetStream::TypeAnswer::kGiven,
       std::string(40, 'x')},
      {"agreed, then withdrawn before any name",
       {kWill + kTtype, kWont + kTtype},
       send + kDont + kTtype,
       TelnetStream::TypeAnswer::kRefused,
       ""},
      {"nothing said yet", {"hello"}, "", TelnetStream::TypeAnswer::kAwaited, ""},
  };
  for (const Case& c : cases) {
    TelnetStream stream(true);
    std::string wire;
    stream.Start(wire);
    std::string reply;
    std::string data;
    for (const std::string& bytes : c.from_caller) {
      const Received r = Feed(stream, bytes);
      reply += r.reply;
      data += r.data;
    }
    EXPECT_EQ(reply, c.reply) << c.name;
    EXPECT_EQ(stream.TerminalTypeAnswer(), c.answer) << c.name;
    EXPECT_EQ(stream.TerminalType(), c.type) << c.name;
    EXPECT_EQ(data, c.from_caller.front() == "hello" ? "hello" : "") << c.name;
  }
  EXPECT_EQ(TelnetStream(false).TerminalTypeAnswer(), TelnetStream::TypeAnswer::kRefused);
}

TEST(TelnetStream, EachOptionIsAnsweredAtMostOnce) {
  TelnetStream stream(true);
  std::string wire;
  stream.Start(wire);
  // Answers to the offers need no reply, and repeating them changes nothing.
  std::string answers = kDo + kEcho + kDo + kSga + kWill + kSga + kDo + kBinary + kWill + kBinary;
  EXPECT_EQ(Feed(stream, answers).reply, "");
  EXPECT_EQ(Feed(stream, answers).reply, "");
  EXPECT_TRUE(stream.CallerReceivesBinary());
  EXPECT_TRUE(stream.CallerSendsBinary());
  // Withdrawing an option is acknowledged once.
  EXPECT_EQ(Feed(stream, kDont + kEcho).reply, kWont + kEcho);
  EXPECT_EQ(Feed(stream, kDont + kEcho).reply, "");
  EXPECT_EQ(Feed(stream, kDont + kBinary).reply, kWont + kBinary);
  EXPECT_FALSE(stream.CallerReceivesBinary());
}

TEST(TelnetStream, OtherOptionsAreRefused) {
  TelnetStream stream(true);
  std::string wire;
  stream.Start(wire);
  EXPECT_EQ(Feed(stream, kDo + kTtype).reply, kWont + kTtype);
  EXPECT_EQ(Feed(stream, kWill + kNaws).reply, kDont + kNaws);
  EXPECT_EQ(Feed(stream, kWont + kNaws).reply, "");
  // ECHO is offered for this side only, so a caller who proposes to echo is turned down although
  // DO ECHO is accepted.
  EXPECT_EQ(Feed(stream, kWill + kEcho).reply, kDont + kEcho);
}

TEST(TelnetStream, RefusedBinaryKeepsCrNulOnTheWayOut) {
  TelnetStream stream(true);
  std::string wire;
  stream.Start(wire);
  // These answer open offers and so need no reply, unlike a DONT that withdraws an option already
  // agreed.
  EXPECT_EQ(Feed(stream, kDont + kBinary + kWont + kBinary).reply, "");
  EXPECT_FALSE(stream.CallerReceivesBinary());
  // Without binary, a CR is followed by NUL on the wire, even before LF, so five bytes grow to
  // seven. The explicit length is needed because the literal contains NULs.
  EXPECT_EQ(Out(stream, "A\r\nB\r"), std::string("A\r\0\nB\r\0", 7));
}

TEST(TelnetStream, CrArrivesAsOneCrWhateverFollows) {
  struct Case {
    std::vector<std::string> reads;
    std::string board;
  };
  // Each inner list is a series of separate reads. In the last case the negotiation between the
  // two reads must not make the stream forget the CR, so the LF is still dropped as its partner.
  const std::vector<Case> cases = {
      {{"a\rb"}, "a\rb"},
      {{"\r\n"}, "\r"},
      {{std::string("\r\0", 2)}, "\r"},
      {{"\r", "\n"}, "\r"},
      {{"\r", std::string(1, '\0'), "x"}, "\rx"},
      {{"\r\r\n"}, "\r\r"},
      {{"\r\n\n"}, "\r\n"},
      {{"\n"}, "\n"},
      {{"\r", kIac + kIac}, "\r\xff"},
      {{"\r", kDo + kEcho, "\n"}, "\r"},
  };
  for (const Case& c : cases) {
    TelnetStream stream(true);
    std::string wire;
    stream.Start(wire);
    std::string board;
    for (const std::string& read : c.reads)
      board += Feed(stream, read).data;
    std::string shown;
    for (char ch : board)
      shown += std::to_string(static_cast<uint8_t>(ch)) + " ";
    EXPECT_EQ(board, c.board) << "board got " << shown;
  }
}

TEST(TelnetStream, BinaryCallerSendsCrLfUnchanged) {
  TelnetStream stream(true);
  Agreed(stream);
  EXPECT_EQ(Feed(stream, std::string("\r\n\r\0", 4)).data, std::string("\r\n\r\0", 4));
  EXPECT_EQ(Out(stream, "\r\n"), "\r\n");
}

TEST(TelnetStream, IacIsDoubledBothWays) {
  TelnetStream stream(true);
  Agreed(stream);
  EXPECT_EQ(Out(stream, "\xff\x01\xff"), "\xff\xff\x01\xff\xff");
  // The expected literal is split because \xff followed directly by b would be read as one longer
  // hex escape.
  EXPECT_EQ(Feed(stream, "a" + kIac + kIac + "b").data,
            "a\xff"
            "b");
}

TEST(TelnetStream, CommandsAndSubnegotiationsNeverReachTheBoard) {
  TelnetStream stream(true);
  Agreed(stream);
  std::string nop = kIac + "\xf1";
  std::string ayt = kIac + "\xf6";
  Received r = Feed(stream, "a" + nop + ayt + kSb + kTtype + "\x00VT100" + kSe + "b");
  EXPECT_EQ(r.data, "ab");
  EXPECT_FALSE(stream.Failed());
}

TEST(TelnetStream, UnterminatedSubnegotiationIsBounded) {
  TelnetStream stream(true);
  Agreed(stream);
  std::string board;
  // Opens a subnegotiation that never gets its IAC SE. Of the 64 * 4096 = 262144 bytes that
  // follow, 16385 are swallowed and 245759 reach the board.
  Feed(stream, kSb + kTtype);
  for (int i = 0; i < 64; ++i)
    board += Feed(stream, std::string(4096, 'x')).data;
  // The subnegotiation buffer stops at 16 KiB; what follows the cut-off is
  // taken as data, and the stream keeps working.
  EXPECT_EQ(board, std::string(64 * 4096 - 16385, 'x'));
  EXPECT_FALSE(stream.Failed());
  EXPECT_EQ(Feed(stream, "z").data, "z");
}

TEST(TelnetStream, CompressionFromTheCallerFailsTheStream) {
  TelnetStream stream(true);
  Agreed(stream);
  // Data ahead of the refused subnegotiation is still delivered, but the b behind it in the same
  // read is not. From then on both directions yield nothing.
  Received r = Feed(stream, "a" + kSb + "\x56" + kSe + "b");
  EXPECT_TRUE(stream.Failed());
  EXPECT_EQ(r.data, "a");
  EXPECT_EQ(Feed(stream, "c").data, "");
  EXPECT_EQ(Out(stream, "d"), "");
}

TEST(TelnetStream, RawPassesEveryByteUnchanged) {
  TelnetStream stream(false);
  std::string wire;
  stream.Start(wire);
  EXPECT_EQ(wire, "");
  std::string all;
  for (int i = 0; i < 256; ++i)
    all.push_back(static_cast<char>(i));
  // The 256 values include IAC, CR and NUL, the bytes that telnet mode treats specially.
  EXPECT_EQ(Feed(stream, all).data, all);
  EXPECT_EQ(Feed(stream, all).reply, "");
  EXPECT_EQ(Out(stream, all), all);
}

}  // namespace
}  // namespace platform
