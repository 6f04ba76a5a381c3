#include "platform/lines/virtual_modem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/line_test_support.h"

namespace platform {
namespace {

using testing::LoopbackCaller;
using testing::RecordingPort;

const std::string kTelnetOffers(
    "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x18", 18);

// A virtual modem on a free loopback port with short ring cycles, attached
// to a recording UART, DTR up as the board's driver leaves it.
struct ModemOnLoopback {
  explicit ModemOnLoopback(bool telnet = false, uint32_t speed = 2400,
                           CallerCharset charset = CallerCharset::kCp437) {
    VirtualModemOptions options;
    options.telnet = telnet;
    options.charset = charset;
    options.port = 0;
    options.connect_speed = speed;
    options.ring_cycle_ms = 300;
    options.ring_on_ms = 100;
    modem = std::make_unique<VirtualModem>(options);
    std::string error;
    EXPECT_TRUE(modem->Start(&error)) << error;
    modem->Attach(&port);
    modem->ModemControl(true, true);
  }
  ~ModemOnLoopback() {
    modem->Stop();
    modem->Attach(nullptr);
  }
  void Board(const std::string& bytes) {
    for (char c : bytes)
      modem->Transmit(static_cast<uint8_t>(c));
  }
  // Sends a command line and takes its echo and result.
  std::string Command(const std::string& line, size_t reply_size) {
    Board(line);
    return port.Take(reply_size);
  }
  uint16_t tcp_port() const { return modem->ListeningPort(); }
  // Waits until the modem has (or has not) bytes waiting for the UART.
  bool WaitIdle(bool idle) {
    for (int i = 0; i < 10'000 && modem->Idle() != idle; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return modem->Idle() == idle;
  }

  RecordingPort port;
  std::unique_ptr<VirtualModem> modem;
};

TEST(VirtualModem, CommandsAnswerWithResultCodes) {
  ModemOnLoopback m;
  EXPECT_EQ(m.Command("AT\r", 9), "AT\r\r\nOK\r\n");
  EXPECT_EQ(m.Command("ATQ5\r", 14), "ATQ5\r\r\nERROR\r\n");
  EXPECT_EQ(m.Command("ATV0\r", 7), "ATV0\r0\r");
  EXPECT_EQ(m.Command("ATE0 S0?\r", 16), "ATE0 S0?\r000\r\n0\r");
  EXPECT_EQ(m.Command("ATX9\r", 2), "4\r");
  EXPECT_EQ(m.Command("ATA\r", 2), "3\r");  // nobody is calling
  EXPECT_EQ(m.Command("A/", 2), "3\r");
  EXPECT_EQ(m.Command("ATD5551234\r", 2), "3\r");
  EXPECT_EQ(m.Command("ATZ\r", 6), "\r\nOK\r\n");  // Z brings back echo and words
  EXPECT_EQ(m.Command("AT&F\r", 11), "AT&F\r\r\nOK\r\n");
  EXPECT_EQ(m.port.Pending(), "");
}

TEST(VirtualModem, RingsThenAnswersOnAtaWithTheConnectCode) {
  ModemOnLoopback m;
  EXPECT_EQ(m.Command("ATE0V0\r", 9), "ATE0V0\r0\r");
  EXPECT_FALSE(m.port.Status().dcd);
  LoopbackCaller caller(m.tcp_port());
  ASSERT_TRUE(caller.connected());
  // A ring at every cycle, with the ring indicator up and down again.
  EXPECT_EQ(m.port.Take(4), "2\r2\r");
  EXPECT_TRUE(m.port.WaitForStatus([](ModemStatus s) { return s.ri; }));
  EXPECT_TRUE(m.port.WaitForStatus([](ModemStatus s) { return !s.ri; }));
  EXPECT_FALSE(m.port.Status().dcd);
  m.Board("ATA\r");
  EXPECT_TRUE(m.port.WaitForStatus([](ModemStatus s) { return s.dcd; }));
  std::string after_answer = m.port.Take(3);
  // A RING may have been on its way when ATA came; the connect code ends it.
  EXPECT_TRUE(after_answer == "10\r" || (after_answer == "2\r1" && m.port.Take(2) == "0\r"))
      << after_answer;
  caller.Send("hello\xff");
  EXPECT_EQ(m.port.Take(6), "hello\xff");
  // There is no escape to command state from the caller's side.
  caller.Send("+++");
  caller.Send("ATH0\r");
  EXPECT_EQ(m.port.Take(8), "+++ATH0\r");
  EXPECT_TRUE(m.port.Status().dcd);
  m.Board("hi\r\n\xff");
  EXPECT_EQ(caller.Read(5), "hi\r\n\xff");
  // The board's bytes are data now: an AT line goes to the caller.
  m.Board("ATH\r");
  EXPECT_EQ(caller.Read(4), "ATH\r");
  EXPECT_TRUE(m.port.Status().dcd);
}

TEST(VirtualModem, ConnectCodeFollowsTheConfiguredSpeed) {
  for (auto [speed, code] :
       {std::pair<uint32_t, std::string>{2400, "10\r"}, {1200, "5\r"}, {300, "1\r"}}) {
    ModemOnLoopback m(false, speed);
    m.Command("ATE0V0S0=1\r", 13);
    LoopbackCaller caller(m.tcp_port());
    EXPECT_EQ(m.port.Take(2 + code.size()), "2\r" + code) << speed;
    EXPECT_TRUE(m.port.WaitForStatus([](ModemStatus s) { return s.dcd && !s.ri; }));
  }
}

TEST(VirtualModem, AnswersByItselfAfterS0Rings) {
  ModemOnLoopback m;
  m.Command("ATS0=2\r", 13);
  LoopbackCaller caller(m.tcp_port());
  EXPECT_EQ(m.port.Take(32), "\r\nRING\r\n\r\nRING\r\n\r\nCONNECT 2400\r\n");
  EXPECT_TRUE(m.port.WaitForStatus([](ModemStatus s) { return s.dcd; }));
}

TEST(VirtualModem, DtrDropHangsUpAndLaterBytesAreCommands) {
  ModemOnLoopback m;
  m.Command("ATE0V0S0=1\r", 13);
  LoopbackCaller caller(m.tcp_port());
  EXPECT_EQ(m.port.Take(5), "2\r10\r");
  m.Board("bye\r\n");
  m.modem->ModemControl(false, true);
  EXPECT_FALSE(m.port.Status().dcd);
  m.Board("+++ATH0\r");
  m.modem->ModemControl(true, true);
  EXPECT_EQ(m.port.Take(2), "0\r");
  EXPECT_EQ(caller.ReadToEnd(), "bye\r\n");
}

TEST(VirtualModem, CallerHangingUpDropsTheCarrier) {
  ModemOnLoopback m;
  m.Command("ATE0V0S0=1\r", 13);
  {
    LoopbackCaller caller(m.tcp_port());
    EXPECT_EQ(m.port.Take(5), "2\r10\r");
  }
  EXPECT_EQ(m.port.Take(2), "3\r");
  EXPECT_TRUE(m.port.WaitForStatus([](ModemStatus s) { return !s.dcd; }));
  // The line is free for the next caller.
  LoopbackCaller next(m.tcp_port());
  EXPECT_EQ(m.port.Take(5), "2\r10\r");
}

// A board that takes none of the caller's bytes (its output stopped by the
// caller's XOFF, say) still sees the caller hang up: the carrier drops, and
// the line is free for the next caller.
TEST(VirtualModem, ACallerWhoHangsUpWhileTheBoardTakesNothingDropsTheCarrier) {
  ModemOnLoopback m;
  m.Command("ATE0V0S0=1\r", 13);
  {
    LoopbackCaller caller(m.tcp_port());
    EXPECT_EQ(m.port.Take(5), "2\r10\r");
    m.port.SetRoom(0);
    caller.Send(std::string("\x13") + std::string(16 * 1024, 'k'));
    ASSERT_TRUE(m.WaitIdle(false));
  }
  EXPECT_TRUE(m.port.WaitForStatus([](ModemStatus s) { return !s.dcd; }));
  m.port.SetRoom(RecordingPort::kUnlimited);
  m.modem->ReceiveRoomAvailable();
  LoopbackCaller next(m.tcp_port());
  EXPECT_TRUE(m.port.WaitForStatus([](ModemStatus s) { return s.dcd; }));
}

// A caller who hangs up while the line rings, the board holding RTS down so
// that the RING results wait, stops the ringing.
TEST(VirtualModem, ACallerWhoHangsUpWhileTheLineRingsStopsTheRinging) {
  ModemOnLoopback m;
  m.Command("ATE0V0\r", 9);
  m.modem->ModemControl(true, false);
  {
    LoopbackCaller caller(m.tcp_port());
    ASSERT_TRUE(m.port.WaitForStatus([](ModemStatus s) { return s.ri; }));
    ASSERT_TRUE(m.WaitIdle(false)) << "the RING waits for RTS";
  }
  const size_t before = m.port.Statuses().size();
  EXPECT_TRUE(m.port.WaitForStatus([](ModemStatus s) { return !s.ri; }));
  // Several ring cycles later the line is still quiet.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const std::vector<ModemStatus> statuses = m.port.Statuses();
  for (size_t i = before; i < statuses.size(); ++i)
    EXPECT_FALSE(statuses[i].ri) << "rang again at status " << i;
  m.modem->ModemControl(true, true);
  EXPECT_EQ(m.port.Take(2), "2\r");
  EXPECT_EQ(m.port.Pending(), "") << "one RING only";
}

// XON and XOFF from the board are flow control: a modem echoing them would
// stop the board's output with its own XOFF.
TEST(VirtualModem, XonAndXoffAreNeitherEchoedNorPartOfACommand) {
  ModemOnLoopback m;
  EXPECT_EQ(m.Command("A\x13T\x11\r", 9), "AT\r\r\nOK\r\n");
  EXPECT_EQ(m.Command("\x13\x11", 0), "");
  EXPECT_EQ(m.Command("ATV0\r", 7), "ATV0\r0\r");
  EXPECT_EQ(m.port.Pending(), "");
}

// In a call the board's XON and XOFF are its flow control toward the modem:
// they never reach the caller, an XOFF holds the caller's bytes (the board
// gets none until the XON, and the socket is left unread), the XON lets them
// go, in order.
TEST(VirtualModem, TheBoardsXonAndXoffHoldTheCallersBytesAndNeverReachTheCaller) {
  ModemOnLoopback m;
  m.Command("ATE0V0S0=1\r", 13);
  LoopbackCaller caller(m.tcp_port());
  EXPECT_EQ(m.port.Take(5), "2\r10\r");
  m.Board("one\x13two");
  EXPECT_EQ(caller.Read(6), "onetwo");
  caller.Send("keys");
  ASSERT_TRUE(m.WaitIdle(false)) << "the keys wait in the modem";
  EXPECT_EQ(m.port.Pending(), "");
  // A second XOFF (the ring at nine tenths) changes nothing; the XON, in
  // the middle of a block, lets the keys go.
  m.Board(
      "\x13three\x11"
      "four");
  EXPECT_EQ(m.port.Take(4), "keys");
  EXPECT_EQ(caller.Read(9), "threefour");
  caller.Send("more");
  EXPECT_EQ(m.port.Take(4), "more");
  // A transmitted block with both, as one handler pass sends it.
  const std::string block =
      "a\x13"
      "b\x11"
      "c";
  m.modem->TransmitBytes(std::span(reinterpret_cast<const uint8_t*>(block.data()), block.size()));
  EXPECT_EQ(caller.Read(3), "abc");
}

// The caller's character set chosen over a real socket: the terminal type a
// telnet caller gives, or the probe's answer from a raw caller; the board's
// box then reaches each terminal in its own form.
TEST(VirtualModem, EachCallersCharacterSetIsChosenFromItsTerminal) {
  const std::string send("\xff\xfa\x18\x01\xff\xf0", 6);
  struct Case {
    const char* name;
    bool telnet;
    std::string answer;  // the caller's answer to the question or the probe
    std::string box;     // what it then gets for the board's box
  };
  const Case cases[] = {
      {"telnet, xterm", true, std::string("\xff\xfa\x18\0", 4) + "xterm\xff\xf0",
       "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},
      {"telnet, SyncTERM", true, std::string("\xff\xfa\x18\0", 4) + "SyncTERM\xff\xf0",
       "\xC9\xCD\xBB"},
      {"raw, a UTF-8 terminal's answer", false, "\x1b[1;2R",
       "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},
      {"raw, a CP437 terminal's answer", false, "\x1b[1;3R", "\xC9\xCD\xBB"},
  };
  for (const Case& c : cases) {
    ModemOnLoopback m(c.telnet, 2400, CallerCharset::kChosen);
    m.Command("ATE0V0S0=1\r", 13);
    LoopbackCaller caller(m.tcp_port());
    if (c.telnet) {
      EXPECT_EQ(caller.Read(kTelnetOffers.size()), kTelnetOffers) << c.name;
      caller.Send("\xff\xfb\x18");
      EXPECT_EQ(caller.Read(send.size()), send) << c.name;
    } else {
      EXPECT_EQ(caller.Read(kCharsetProbe.size()), kCharsetProbe) << c.name;
    }
    caller.Send(c.answer);
    EXPECT_EQ(m.port.Take(5), "2\r10\r") << c.name;
    m.Board("\xC9\xCD\xBB");
    EXPECT_EQ(caller.Read(c.box.size()), c.box) << c.name;
    EXPECT_EQ(m.port.Pending(), "") << c.name << ": the answer is no key";
  }
}

TEST(VirtualModem, AtHangsUpAfterCommandStateByDtr) {
  ModemOnLoopback m;
  m.Command("ATE0V0S0=1&D1\r", 16);
  LoopbackCaller caller(m.tcp_port());
  EXPECT_EQ(m.port.Take(5), "2\r10\r");
  m.modem->ModemControl(false, true);
  EXPECT_EQ(m.port.Take(2), "0\r");
  EXPECT_TRUE(m.port.Status().dcd);
  m.modem->ModemControl(true, true);
  EXPECT_EQ(m.Command("ATO\r", 3), "10\r");
  m.Board("x");
  EXPECT_EQ(caller.Read(1), "x");
  m.modem->ModemControl(false, true);
  EXPECT_EQ(m.port.Take(2), "0\r");
  EXPECT_EQ(m.Command("ATH\r", 2), "0\r");
  EXPECT_FALSE(m.port.Status().dcd);
  EXPECT_EQ(caller.ReadToEnd(), "");
}

TEST(VirtualModem, SecondCallerIsToldBusyWithoutDisturbingTheCall) {
  ModemOnLoopback m;
  m.Command("ATE0V0S0=1\r", 13);
  LoopbackCaller caller(m.tcp_port());
  EXPECT_EQ(m.port.Take(5), "2\r10\r");
  LoopbackCaller second(m.tcp_port());
  second.Send("let me in\r\n");
  EXPECT_EQ(second.ReadToEnd(), std::string(kBusyLine));
  EXPECT_TRUE(m.port.Status().dcd);
  caller.Send("still here");
  EXPECT_EQ(m.port.Take(10), "still here");
  m.Board("yes");
  EXPECT_EQ(caller.Read(3), "yes");
}

TEST(VirtualModem, OffHookLineIsBusy) {
  ModemOnLoopback m;
  m.Command("ATE0V0H1\r", 11);
  LoopbackCaller caller(m.tcp_port());
  EXPECT_EQ(caller.ReadToEnd(), std::string(kBusyLine));
  EXPECT_EQ(m.Command("ATH0S0=1\r", 2), "0\r");
  LoopbackCaller next(m.tcp_port());
  EXPECT_EQ(m.port.Take(5), "2\r10\r");
}

TEST(VirtualModem, CarrierDetectAlwaysOnWithAndC0) {
  ModemOnLoopback m;
  EXPECT_FALSE(m.port.Status().dcd);
  m.Command("ATE0&C0\r", 14);
  EXPECT_TRUE(m.port.Status().dcd);
  m.Command("AT&C1\r", 6);
  EXPECT_FALSE(m.port.Status().dcd);
}

TEST(VirtualModem, TelnetCallerIsNegotiatedAndItsCrTranslated) {
  ModemOnLoopback m(true);
  m.Command("ATE0V0S0=1\r", 13);
  LoopbackCaller caller(m.tcp_port());
  EXPECT_EQ(caller.Read(kTelnetOffers.size()), kTelnetOffers);
  EXPECT_EQ(m.port.Take(5), "2\r10\r");
  // The caller refuses binary: CR goes out as CR NUL, CR LF comes in as CR.
  caller.Send(std::string("\xff\xfe\x00\xff\xfc\x00", 6));
  caller.Send("name\r\n\xff\xff");
  EXPECT_EQ(m.port.Take(6), "name\r\xff");
  m.Board("ok\r\n\xff");
  EXPECT_EQ(caller.Read(7), std::string("ok\r\0\n\xff\xff", 7));
}

// Binary both ways makes the line 8-bit clean; one way, or none, does not. A
// raw call always is.
TEST(VirtualModem, ALineIsEightBitCleanOnceTheCallerAgreesToBinaryBothWays) {
  const std::string will_binary("\xff\xfb\x00", 3);
  const std::string wont_binary("\xff\xfc\x00", 3);
  const std::string do_binary("\xff\xfd\x00", 3);
  const std::string dont_binary("\xff\xfe\x00", 3);
  struct Case {
    std::string answer;
    bool clean;
  };
  const std::vector<Case> cases = {
      {do_binary + will_binary, true},
      {do_binary + wont_binary, false},
      {dont_binary + will_binary, false},
      {dont_binary + wont_binary, false},
  };
  for (const Case& k : cases) {
    ModemOnLoopback m(true);
    m.Command("ATE0V0S0=1\r", 13);
    EXPECT_FALSE(m.modem->EightBitClean());
    LoopbackCaller caller(m.tcp_port());
    EXPECT_EQ(caller.Read(kTelnetOffers.size()), kTelnetOffers);
    EXPECT_EQ(m.port.Take(5), "2\r10\r");
    EXPECT_FALSE(m.modem->EightBitClean());
    // A byte of data after the answer: once the board has it, the answer has
    // been read.
    caller.Send(k.answer + "!");
    EXPECT_EQ(m.port.Take(1), "!");
    EXPECT_EQ(m.modem->EightBitClean(), k.clean);
    caller.Close();
    EXPECT_TRUE(m.port.WaitForStatus([](ModemStatus s) { return !s.dcd; }));
    EXPECT_FALSE(m.modem->EightBitClean());
  }
  ModemOnLoopback raw(false);
  raw.Command("ATE0V0S0=1\r", 13);
  LoopbackCaller caller(raw.tcp_port());
  EXPECT_TRUE(raw.port.WaitForStatus([](ModemStatus s) { return s.dcd; }));
  EXPECT_TRUE(raw.modem->EightBitClean());
}

TEST(VirtualModem, SlowBoardGetsEveryByteInOrder) {
  ModemOnLoopback m;
  m.Command("ATE0V0S0=1\r", 13);
  LoopbackCaller caller(m.tcp_port());
  EXPECT_EQ(m.port.Take(5), "2\r10\r");
  m.port.SetRoom(0);
  std::string sent;
  for (int i = 0; i < 60'000; ++i)
    sent.push_back(static_cast<char>('a' + i % 26));
  std::thread sender([&] { caller.Send(sent); });
  std::string got;
  while (got.size() < sent.size()) {
    // As the UART does, the board tells the modem when it has room again.
    m.port.SetRoom(1000);
    m.modem->ReceiveRoomAvailable();
    std::string part = m.port.Take(std::min<size_t>(1000, sent.size() - got.size()));
    if (part.empty()) break;
    got += part;
  }
  sender.join();
  EXPECT_EQ(got, sent);
}

TEST(VirtualModem, LowRtsHoldsTheCallersBytes) {
  ModemOnLoopback m;
  m.Command("ATE0V0S0=1\r", 13);
  LoopbackCaller caller(m.tcp_port());
  EXPECT_EQ(m.port.Take(5), "2\r10\r");
  ASSERT_TRUE(m.WaitIdle(true));
  m.modem->ModemControl(true, false);
  caller.Send("held");
  m.Board("sent");
  EXPECT_EQ(caller.Read(4), "sent");
  // Once the modem has the caller's bytes, they wait for RTS.
  ASSERT_TRUE(m.WaitIdle(false));
  EXPECT_EQ(m.port.Pending(), "");
  m.modem->ModemControl(true, true);
  EXPECT_EQ(m.port.Take(4), "held");
}

TEST(VirtualModem, RoomFreedInTheUartHandsOverWaitingBytesAtOnce) {
  ModemOnLoopback m;
  m.Command("ATE0V0S0=1\r", 13);
  LoopbackCaller caller(m.tcp_port());
  EXPECT_EQ(m.port.Take(5), "2\r10\r");
  ASSERT_TRUE(m.WaitIdle(true));
  m.port.SetRoom(0);
  caller.Send("abc");
  ASSERT_TRUE(m.WaitIdle(false));
  m.port.SetRoom(2);
  m.modem->ReceiveRoomAvailable();
  EXPECT_EQ(m.port.Pending(), "ab");
  m.port.SetRoom(RecordingPort::kUnlimited);
  m.modem->ReceiveRoomAvailable();
  EXPECT_EQ(m.port.Pending(), "abc");
  EXPECT_TRUE(m.modem->Idle());
}

TEST(VirtualModem, RtsIsNotLookedAtWithoutHardwareFlowControl) {
  ModemOnLoopback m;
  m.Command("ATE0V0S0=1&K0\r", 16);
  LoopbackCaller caller(m.tcp_port());
  EXPECT_EQ(m.port.Take(5), "2\r10\r");
  m.modem->ModemControl(true, false);
  caller.Send("free");
  EXPECT_EQ(m.port.Take(4), "free");
}

TEST(VirtualModem, OneCallOnConnectedStreams) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  LoopbackCaller caller(pair[0]);
  VirtualModemOptions options;
  options.telnet = false;
  options.in_fd = pair[1];
  options.out_fd = pair[1];
  VirtualModem modem(options);
  RecordingPort port;
  ASSERT_TRUE(modem.Start(nullptr));
  modem.Attach(&port);
  modem.ModemControl(true, true);
  EXPECT_TRUE(port.Status().dcd);
  caller.Send("key");
  EXPECT_EQ(port.Take(3), "key");
  for (char c : std::string("menu\r\n"))
    modem.Transmit(static_cast<uint8_t>(c));
  EXPECT_EQ(caller.Read(6), "menu\r\n");
  // The board hangs up: carrier goes, the stream closes, and the hang-up and
  // reset strings go to the modem, not to the caller.
  modem.ModemControl(false, true);
  EXPECT_FALSE(port.Status().dcd);
  for (char c : std::string("ATH0\rATZ\r"))
    modem.Transmit(static_cast<uint8_t>(c));
  modem.ModemControl(true, true);
  EXPECT_EQ(port.Take(21), "ATH0\r\r\nOK\r\nATZ\r\r\nOK\r\n");
  EXPECT_EQ(caller.ReadToEnd(), "");
  modem.Stop();
}

TEST(VirtualModem, OneCallEndsWhenTheStreamCloses) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  VirtualModemOptions options;
  options.telnet = true;
  options.in_fd = pair[1];
  options.out_fd = pair[1];
  VirtualModem modem(options);
  RecordingPort port;
  ASSERT_TRUE(modem.Start(nullptr));
  modem.Attach(&port);
  modem.ModemControl(true, true);
  {
    LoopbackCaller caller(pair[0]);
    EXPECT_EQ(caller.Read(kTelnetOffers.size()), kTelnetOffers);
  }
  EXPECT_TRUE(port.WaitForStatus([](ModemStatus s) { return !s.dcd; }));
  EXPECT_EQ(port.Take(14), "\r\nNO CARRIER\r\n");
  modem.Stop();
}

TEST(VirtualModem, OneCallOnPipesEndsWhenTheOutputIsClosed) {
  int in[2];
  int out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  VirtualModemOptions options;
  options.telnet = false;
  options.in_fd = in[0];
  options.out_fd = out[1];
  VirtualModem modem(options);
  RecordingPort port;
  ASSERT_TRUE(modem.Start(nullptr));
  modem.Attach(&port);
  modem.ModemControl(true, true);
  ASSERT_EQ(write(in[1], "k", 1), 1);
  EXPECT_EQ(port.Take(1), "k");
  close(out[0]);
  // Writing to the closed pipe ends the call instead of the program.
  for (char c : std::string("lost"))
    modem.Transmit(static_cast<uint8_t>(c));
  EXPECT_EQ(port.Take(14), "\r\nNO CARRIER\r\n");
  EXPECT_FALSE(port.Status().dcd);
  modem.Stop();
  close(in[1]);
}

TEST(VirtualModem, IacFloodIsAnsweredInOrderAndNothingReachesTheBoard) {
  ModemOnLoopback m(true);
  m.Command("ATE0V0S0=1\r", 13);
  LoopbackCaller caller(m.tcp_port());
  EXPECT_EQ(caller.Read(kTelnetOffers.size()), kTelnetOffers);
  EXPECT_EQ(m.port.Take(5), "2\r10\r");
  // 100 000 requests for an option the board refuses, sent while nobody
  // reads the answers: the modem stops reading until the caller does.
  const std::string request("\xff\xfd\x1f", 3);
  const std::string refusal("\xff\xfc\x1f", 3);
  std::string flood;
  for (int i = 0; i < 100'000; ++i)
    flood += request;
  std::thread sender([&] { caller.Send(flood); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string answers = caller.Read(100'000 * refusal.size());
  sender.join();
  size_t refusals = 0;
  while (refusals * 3 < answers.size() && answers.compare(refusals * 3, 3, refusal) == 0) {
    ++refusals;
  }
  EXPECT_EQ(refusals, 100'000u);
  EXPECT_EQ(answers.size(), 300'000u);
  m.Board("alive");
  EXPECT_EQ(caller.Read(5), "alive");
  EXPECT_EQ(m.port.Pending(), "");
  EXPECT_TRUE(m.port.Status().dcd);
}

// The modem's own socket on the given local port: the listening one, or the
// one connected to the caller's port.
int ModemSocket(uint16_t local_port, uint16_t peer_port) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(entry.path().filename().string());
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) continue;
    if (local.sin_family != AF_INET || ntohs(local.sin_port) != local_port) continue;
    sockaddr_in peer{};
    length = sizeof peer;
    bool connected = getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
    if (peer_port == 0 ? !connected : (connected && ntohs(peer.sin_port) == peer_port)) return fd;
  }
  return -1;
}

TEST(VirtualModem, SocketsCloseOnExecAndCallersWithoutDelay) {
  ModemOnLoopback m;
  m.Command("ATE0V0S0=1\r", 13);
  int listening = ModemSocket(m.tcp_port(), 0);
  ASSERT_GE(listening, 0);
  EXPECT_NE(fcntl(listening, F_GETFD) & FD_CLOEXEC, 0);
  LoopbackCaller caller(m.tcp_port());
  EXPECT_EQ(m.port.Take(5), "2\r10\r");
  sockaddr_in mine{};
  socklen_t length = sizeof mine;
  ASSERT_EQ(getsockname(caller.fd(), reinterpret_cast<sockaddr*>(&mine), &length), 0);
  int call = ModemSocket(m.tcp_port(), ntohs(mine.sin_port));
  ASSERT_GE(call, 0);
  EXPECT_NE(fcntl(call, F_GETFD) & FD_CLOEXEC, 0);
  int nodelay = 0;
  length = sizeof nodelay;
  ASSERT_EQ(getsockopt(call, IPPROTO_TCP, TCP_NODELAY, &nodelay, &length), 0);
  EXPECT_EQ(nodelay, 1);
}

}  // namespace
}  // namespace platform
