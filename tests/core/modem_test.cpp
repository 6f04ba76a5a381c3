/*
 * Checks how the board drives its modem: sending command strings, waiting for and answering a
 * caller, setting the connect speed and hanging up. Most tests run one operation on a rig with a
 * simulated modem, whose scripted steps react to what the board has sent so far. They then compare
 * the bytes sent, the local screen, the clock and the writes to the port's modem control register.
 * The last test plays a whole call through the full board harness, including the return to the
 * wait.
 */
#include "core/modem.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/harness/board_harness.h"
#include "tests/line/line_rig.h"

namespace {

// The modem control register of COM1. Bit 0 is DTR, bit 1 RTS and bit 3 OUT2, so 0x0B raises all
// three, while 0x06 leaves DTR and OUT2 down.
constexpr uint16_t kMcr = 0x3FC;

// A rig whose port is open and whose modem answers the way a script says:
// once the board has sent `trigger`, the modem sends `reply`.
class ModemRig : public LineRig {
 public:
  ModemRig() {
    board.config.TOPBAUD = 2400;
    board.config.MODMRES = "ATZ";
    board.config.MODMSTR = "ATS0=0V0";
    board.config.MODMANS = "ATA";
    board.config.MODMHNG = "ATH0";
    EXPECT_TRUE(Open(1, 2400));
    machine.Settle();
    // Set only after the port is open and settled, so no step can run during the opening.
    script = [this] { RunSteps(); };
  }

  // Steps run strictly in the order they were added: a later trigger is not looked for until each
  // earlier step has run.
  void On(std::string trigger, std::function<void()> action) {
    steps_.push_back({std::move(trigger), std::move(action)});
  }

  // The local screen's rows 1 to n as text.
  std::vector<std::string> Rows(int n) const {
    std::vector<std::string> rows;
    for (int row = 1; row <= n; ++row)
      rows.push_back(screen.RowText(row));
    return rows;
  }

 private:
  struct Step {
    std::string trigger;
    std::function<void()> action;
  };

  // Searches all the text the modem still holds, not just the newest bytes, so two steps with the
  // same trigger both run in one pass, one after the other.
  void RunSteps() {
    while (next_ < steps_.size() &&
           modem.Transmitted().find(steps_[next_].trigger) != std::string::npos) {
      // The index moves on before the action is called, so an action that lets the script run
      // again can't start the same step twice.
      steps_[next_++].action();
    }
  }

  std::vector<Step> steps_;
  size_t next_ = 0;
};

TEST(SendModemCommand, TildePausesAndBraceIsACarriageReturn) {
  LineRig rig;
  ASSERT_TRUE(rig.Open());
  rig.machine.Settle();
  std::vector<std::pair<uint64_t, std::string>> seen;
  // Records what has gone out at each advance of the clock, which shows the order of pauses and
  // bytes and not just the final text.
  rig.clock.AddAdvanceListener(
      [&](uint64_t now) { seen.emplace_back(now, rig.modem.Transmitted()); });
  const uint64_t start = rig.clock.MonotonicMs();
  SendModemCommand(rig.board, "ATZ~~{ATDT555");
  EXPECT_EQ(rig.screen.RowText(1), "ATZ~~{ATDT555");
  // Each tilde is a pause of 500 ms. ATZ leaves before the first, and its carriage return, written
  // as the brace, only after the second. The closing carriage return is added by the command
  // itself.
  const std::vector<std::pair<uint64_t, std::string>> expected = {
      {start + 500, "ATZ"},
      {start + 1000, "ATZ"},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(rig.Sent(), "ATZ\rATDT555\r");
}

TEST(SendModemCommand, EmptyTextSendsACarriageReturn) {
  LineRig rig;
  ASSERT_TRUE(rig.Open());
  SendModemCommand(rig.board, "");
  EXPECT_EQ(rig.Sent(), "\r");
}

TEST(SendModemCommand, TakesAtMost255Characters) {
  LineRig rig;
  ASSERT_TRUE(rig.Open());
  // 260 characters, of which the first 255 go out, ending in BCDEF. The carriage return is added
  // on top of that limit.
  const std::string text = std::string(250, 'A') + "BCDEFGHIJK";
  SendModemCommand(rig.board, text);
  EXPECT_EQ(rig.Sent(), text.substr(0, 255) + "\r");
}

// The result is read one character at a time and each is shown as its decimal code. A 1 doesn't
// settle the speed alone: followed by 0 it means 2400, followed by a carriage return 300. A 5
// gives 1200, and the 3 or 2 before it is read past.
TEST(WaitForCaller, AnswersTheRingAndSetsTheConnectSpeed) {
  struct Case {
    const char* result;
    uint16_t speed;
    std::vector<std::string> results;
  };
  const Case cases[] = {
      {"10\r", 2400, {"RESULT = 49", "RESULT = 48"}},
      {"1\r", 300, {"RESULT = 49", "RESULT = 13"}},
      {"35\r", 1200, {"RESULT = 51", "RESULT = 53"}},
      {"2\r5", 1200, {"RESULT = 50", "RESULT = 13", "RESULT = 53"}},
  };
  for (const Case& c : cases) {
    ModemRig rig;
    rig.On("ATS0=0V0\r", [&] { rig.modem.SetRing(true); });
    rig.On("ATA\r", [&] {
      rig.modem.SetRing(false);
      rig.modem.Send(c.result);
      rig.modem.SetCarrier(true);
    });
    WaitForCaller(rig.board);
    EXPECT_EQ(rig.board.call.ConnectSpeed, c.speed) << c.result;
    EXPECT_EQ(rig.modem.Line().speed, c.speed) << c.result;
    EXPECT_EQ(rig.Sent(), "ATZ\rATS0=0V0\rATA\r");
    // After "35" the carriage return is still unread; left in the receive buffer, it would reach
    // the caller's first prompt as a key.
    EXPECT_FALSE(ComByteReady(rig.board)) << "the rest of the result is flushed";
    std::vector<std::string> rows = {"",
                                     "Awaiting Caller: CTS ON - DSR ON - XONXOFF ON",
                                     "Toggle ON/OFF: ALT-(C)ts ALT-(D)sr ALT-(X)onxoff",
                                     "Press F5 for LOCAL or F6 for SYSOP MAINTENANCE",
                                     "PHONE RINGING -",
                                     "ANSWERING PHONE",
                                     "ATA"};
    rows.insert(rows.end(), c.results.begin(), c.results.end());
    // The empty row at the end proves that no further result was read after the one that set the
    // speed.
    rows.push_back("");
    EXPECT_EQ(rig.Rows(static_cast<int>(rows.size())), rows) << c.result;
    EXPECT_TRUE(CarrierPresent(rig.board));
  }
}

TEST(WaitForCaller, InitialisesTheModemAndShowsIt) {
  ModemRig rig;
  std::vector<std::string> at_first_ring;
  rig.On("ATS0=0V0\r", [&] {
    at_first_ring = rig.Rows(3);
    rig.modem.Send("OK\r");  // the modem's reply is never looked at
  });
  // Same trigger as the step before, so it runs right after it in the same pass. Without a ring,
  // Ending is what lets the wait return.
  rig.On("ATS0=0V0\r", [&] { rig.board.Ending = true; });
  WaitForCaller(rig.board);
  const std::vector<std::string> init = {"INITIALIZING MODEM", "ATZ", "ATS0=0V0"};
  EXPECT_EQ(at_first_ring, init);
  EXPECT_EQ(rig.Sent(), "ATZ\rATS0=0V0\r");
}

// With no answer command the board leaves answering to the modem. The ring at pass 50 must bring
// no ATA; the code and carrier at pass 100 end the wait.
TEST(WaitForCaller, WithoutAnAnswerCommandWaitsForTheCarrier) {
  ModemRig rig;
  rig.board.config.MODMANS = "";
  int passes = 0;
  rig.script = [&] {
    if (++passes == 50) rig.modem.SetRing(true);  // ringing alone does not answer
    if (passes == 100) {
      rig.modem.Send("5");
      rig.modem.SetCarrier(true);
    }
  };
  WaitForCaller(rig.board);
  EXPECT_EQ(rig.board.call.ConnectSpeed, 1200);
  EXPECT_EQ(rig.Sent(), "ATZ\rATS0=0V0\r");
  EXPECT_EQ(rig.screen.RowText(7), "RESULT = 53");
}

// The carrier is never raised here: the connect code alone ends the wait, so the time measured
// holds nothing but the read, the delay and the flush.
TEST(WaitForCaller, MdmdelyPausesBetweenTheConnectCodeAndTheFlush) {
  for (const uint16_t delay : {0, 250}) {
    ModemRig rig;
    rig.board.config.MDMDELY = delay;
    uint64_t sent_at = 0;
    rig.On("ATS0=0V0\r", [&] { rig.modem.SetRing(true); });
    rig.On("ATA\r", [&] {
      rig.modem.Send("5");
      sent_at = rig.clock.MonotonicMs();
    });
    WaitForCaller(rig.board);
    // One unit until the read sees the code, then MDMDELY, then one flush
    // pause of 10000 / 1200 = 8 ms that finds the line quiet.
    EXPECT_EQ(rig.clock.MonotonicMs() - sent_at, 1u + delay + 8u) << delay;
  }
}

TEST(WaitForCaller, TwentySilentReadsGoBackToTheTopSpeed) {
  ModemRig rig;
  rig.board.config.TOPBAUD = 9600;
  rig.On("ATS0=0V0\r", [&] { rig.modem.SetRing(true); });
  rig.On("ATA\r", [&] {
    rig.modem.SetCts(false);  // hold output so the flush has something to drop
    // With CTS down this byte stays in the transmit ring. It must be missing from what is sent
    // once CTS is up again, which shows that giving up also empties the output.
    ComSendByte(rig.board, '#');
  });
  const uint64_t start = rig.clock.MonotonicMs();
  WaitForCaller(rig.board);
  // Twenty reads of 3 x 1024 ms each, 61440 ms in all, must pass before the board gives up.
  EXPECT_GE(rig.clock.MonotonicMs() - start, 20u * 3 * 1024);
  EXPECT_EQ(rig.board.call.ConnectSpeed, 9600);
  rig.modem.SetCts(true);
  EXPECT_EQ(rig.Sent(), "ATZ\rATS0=0V0\rATA\r");
  // 256 lies outside the range of a byte, so a read that timed out can't be taken for a received
  // character.
  EXPECT_EQ(rig.screen.RowText(24), "RESULT = 256");
  EXPECT_FALSE(CarrierPresent(rig.board));
}

TEST(WaitForCaller, LocalLogonKeyEndsTheWaitWithoutAnswering) {
  ModemRig rig;
  rig.On("ATS0=0V0\r", [&] { rig.keyboard.PushExtended(0x3F); });  // F5
  WaitForCaller(rig.board);
  EXPECT_TRUE(rig.board.call.LocalCall);
  EXPECT_EQ(rig.Sent(), "ATZ\rATS0=0V0\r");
  // The modem never raised its carrier; the local call alone counts as one.
  EXPECT_TRUE(CarrierPresent(rig.board));
}

TEST(WaitForCaller, ReturnsWhenTheProgramIsEnding) {
  ModemRig rig;
  int passes = 0;
  rig.script = [&] {
    // The wait has been going round for many passes by then, so this checks that the loop itself
    // looks at Ending, not only its start.
    if (++passes == 500) rig.board.Ending = true;
  };
  WaitForCaller(rig.board);
  EXPECT_FALSE(rig.board.call.LocalCall);
  EXPECT_EQ(rig.Sent(), "ATZ\rATS0=0V0\r");
}

TEST(ShowWaitScreen, ShowsTheSwitches) {
  LineRig rig;
  rig.board.serial.CtsSwitch = 0;
  rig.board.serial.DsrSwitch = 3;
  rig.board.serial.XonXoffSwitch = 2;
  // Text left from before must be gone: the wait screen clears the screen and leaves row 1 empty.
  rig.screen.PutText("old text");
  ShowWaitScreen(rig.board);
  EXPECT_EQ(rig.screen.RowText(1), "");
  EXPECT_EQ(rig.screen.RowText(2), "Awaiting Caller: CTS OFF - DSR ON - XONXOFF OFF");
}

// What the line said as it started stays on the wait screen, under its
// lines, for the sysop who comes back to the console later.
TEST(ShowWaitScreen, ShowsTheLinesNoticesUnderItsLines) {
  LineRig rig;
  rig.board.LineNotices = {"SSH callers on 127.0.0.1:2222 are not taken: no key",
                           "SSHHOST.KEY was open to other users: made owner-only"};
  ShowWaitScreen(rig.board);
  EXPECT_EQ(rig.screen.RowText(4), "Press F5 for LOCAL or F6 for SYSOP MAINTENANCE");
  EXPECT_EQ(rig.screen.RowText(5), "");
  EXPECT_EQ(rig.screen.RowText(6), "SSH callers on 127.0.0.1:2222 are not taken: no key");
  EXPECT_EQ(rig.screen.RowText(7), "SSHHOST.KEY was open to other users: made owner-only");
}

// The order of the checks matters: Ending overrides even a local call, and a local call overrides
// the modem, so that dialogues at the console also unwind when the program ends.
TEST(CarrierPresent, FollowsCarrierDetectOrTheLocalCall) {
  LineRig rig;
  EXPECT_FALSE(CarrierPresent(rig.board)) << "port not open";
  ASSERT_TRUE(rig.Open());
  EXPECT_FALSE(CarrierPresent(rig.board));
  rig.modem.SetCarrier(true);
  EXPECT_TRUE(CarrierPresent(rig.board));
  rig.modem.SetCarrier(false);
  rig.board.call.LocalCall = true;
  EXPECT_TRUE(CarrierPresent(rig.board)) << "a local call whatever the modem says";
  rig.board.Ending = true;
  EXPECT_FALSE(CarrierPresent(rig.board));
}

TEST(HangUp, DropsDtrWhileTheHangUpAndResetCommandsAreQueued) {
  ModemRig rig;
  rig.board.config.MODMHNG = "~~~+++~~~ATH0";
  rig.modem.SetCarrier(true);
  rig.Sent();
  bool dtr_during_pause = true;
  std::string sent_during_pause = "?";
  int pauses = 0;
  rig.script = [&] {
    // The three tildes before "+++" are the first three pauses, so the fourth comes just after it
    // was queued.
    if (++pauses == 4) {  // "+++" queued
      dtr_during_pause = rig.modem.Dtr();
      sent_during_pause = rig.modem.Transmitted();
    }
  };
  rig.port_writes.Start();
  HangUp(rig.board);
  // 0x06 drops DTR and also OUT2, which on a PC lets the port's interrupt through, so the queued
  // commands stay in the ring until 0x0B raises both again.
  const std::vector<uint8_t> writes = {0x06, 0x0B};
  EXPECT_EQ(rig.WritesTo(kMcr), writes);
  EXPECT_FALSE(dtr_during_pause);
  EXPECT_EQ(sent_during_pause, "");
  // The reset command follows the hang-up string, each with its own carriage return.
  EXPECT_EQ(rig.Sent(), "+++ATH0\rATZ\r");
  EXPECT_FALSE(rig.modem.Carrier());
  EXPECT_TRUE(rig.modem.Dtr());
}

TEST(HangUp, LocalCallTogglesTheModemControlAndSendsNothing) {
  ModemRig rig;
  rig.board.call.LocalCall = true;
  rig.Sent();
  rig.port_writes.Start();
  HangUp(rig.board);
  // DTR is dropped and raised although no caller is on the line, then raised once more by the same
  // single write that a hang-up without a carrier makes.
  const std::vector<uint8_t> writes = {0x06, 0x0B, 0x0B};
  EXPECT_EQ(rig.WritesTo(kMcr), writes);
  EXPECT_FALSE(rig.board.call.LocalCall);
  EXPECT_EQ(rig.Sent(), "");
}

// With nobody to cut off, DTR is not dropped and neither the hang-up nor the reset command is
// sent.
TEST(HangUp, WithoutCarrierOnlyRaisesTheLines) {
  ModemRig rig;
  rig.Sent();
  rig.port_writes.Start();
  HangUp(rig.board);
  const std::vector<uint8_t> writes = {0x0B};
  EXPECT_EQ(rig.WritesTo(kMcr), writes);
  EXPECT_EQ(rig.Sent(), "");
}

// Once the port is closed, ComClose has put back what the port held before
// it was opened; a hang-up from a dialogue unwinding after the exit key must
// not write over it.
TEST(HangUp, AClosedPortIsLeftAsComCloseLeftIt) {
  ModemRig rig;
  rig.modem.SetCarrier(true);
  // On an open port this would take the path that toggles DTR, so it is the case that shows a
  // closed port is left alone. The local call is still cleared.
  rig.board.call.LocalCall = true;
  ComClose(rig.board, true);
  rig.Sent();
  rig.port_writes.Start();
  HangUp(rig.board);
  EXPECT_EQ(rig.WritesTo(kMcr), std::vector<uint8_t>{});
  EXPECT_FALSE(rig.modem.Dtr());
  EXPECT_EQ(rig.Sent(), "");
  EXPECT_FALSE(rig.board.call.LocalCall);
}

TEST(SetConnectSpeed, RecordsTheSpeedAndSetsTheLine) {
  LineRig rig;
  ASSERT_TRUE(rig.Open(1, 9600));
  SetConnectSpeed(rig.board, 1200);
  EXPECT_EQ(rig.board.call.ConnectSpeed, 1200);
  // Only the speed changes; eight data bits, no parity and one stop bit stay as opened.
  EXPECT_EQ(rig.modem.Line(), (platform::LineSettings{1200, 8, 'N', 1}));
}

// A whole call through the emulated UART: the wait screen, the answer at
// 1200 bit/s, the caller hanging up, and the port closed and opened again for
// the next wait at the top speed, with DTR never dropped on the way.
TEST(CallerWaitScript, ACallIsAnsweredAtItsSpeedAndTheWaitStartsAgainAfterIt) {
  BoardHarness h;
  h.Start();
  ASSERT_TRUE(h.ExpectScreen("Awaiting Caller: CTS ON - DSR ON - XONXOFF ON"));
  EXPECT_EQ(h.modem().Line(), (platform::LineSettings{2400, 8, 'N', 1}));
  ASSERT_TRUE(h.Call(1200));
  EXPECT_EQ(h.modem().Line(), (platform::LineSettings{1200, 8, 'N', 1}));
  h.DropCarrier();
  ASSERT_TRUE(h.ExpectScreen("Awaiting Caller: "));
  EXPECT_EQ(h.modem().Line(), (platform::LineSettings{2400, 8, 'N', 1}));
  EXPECT_TRUE(h.modem().Dtr());
  // Looks at each recorded change of the control lines, since DTR being up at the end wouldn't
  // show a short drop while the port was closed and reopened.
  for (const platform::SimModem::ControlChange& change : h.modem().ControlChanges()) {
    EXPECT_TRUE(change.dtr);
  }
}

}  // namespace
