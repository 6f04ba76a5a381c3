#include "tests/doubles/sim_modem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A UART side that records what the modem handed over, with room the test sets.
class RecordingPort final : public platform::LinePort {
 public:
  void ReceiveByte(uint8_t byte) override { received.push_back(static_cast<char>(byte)); }
  size_t ReceiveRoom() const override {
    return room > received.size() ? room - received.size() : 0;
  }
  void SetModemStatus(platform::ModemStatus status) override { statuses.push_back(status); }

  size_t room = 1000;
  std::string received;
  std::vector<platform::ModemStatus> statuses;
};

TEST(SimModem, HandsOverBytesAsTheUartHasRoom) {
  platform::SimModem modem;
  RecordingPort port;
  port.room = 3;
  modem.Send("early");
  EXPECT_TRUE(modem.Idle()) << "not attached: nothing is on its way to a UART";
  modem.Attach(&port);
  EXPECT_EQ(port.received, "ear");
  EXPECT_FALSE(modem.Idle());
  EXPECT_EQ(modem.Waiting(), 2u);
  port.room = 10;
  modem.ReceiveRoomAvailable();
  EXPECT_EQ(port.received, "early");
  modem.Send("!");
  EXPECT_EQ(port.received, "early!");
  EXPECT_TRUE(modem.Idle());
}

TEST(SimModem, ReportsItsLinesToTheUart) {
  platform::SimModem modem;
  RecordingPort port;
  modem.Attach(&port);
  modem.SetRing(true);
  modem.SetRing(false);
  modem.SetCarrier(true);
  modem.SetCts(false);
  modem.SetDsr(false);
  const std::vector<platform::ModemStatus> expected = {
      {true, true, false, false}, {true, true, true, false},  {true, true, false, false},
      {true, true, false, true},  {false, true, false, true}, {false, false, false, true},
  };
  EXPECT_EQ(port.statuses, expected);
}

TEST(SimModem, RecordsWhatTheBoardSentAndSetTheLineTo) {
  platform::SimModem modem;
  modem.Transmit('A');
  modem.Transmit('T');
  EXPECT_EQ(modem.TakeTransmitted(), "AT");
  modem.Transmit('Z');
  EXPECT_EQ(modem.TakeTransmitted(), "Z");
  EXPECT_EQ(modem.TakeTransmitted(), "");
  EXPECT_EQ(modem.Transmitted(), "ATZ");
  modem.SetLine({1200, 7, 'E', 1});
  EXPECT_EQ(modem.Line(), (platform::LineSettings{1200, 7, 'E', 1}));
}

TEST(SimModem, DtrDropHangsUpUnlessTold) {
  for (const bool hang_up : {true, false}) {
    platform::SimModem modem;
    RecordingPort port;
    modem.SetHangUpOnDtrDrop(hang_up);
    modem.Attach(&port);
    modem.ModemControl(true, true);
    modem.SetCarrier(true);
    modem.ModemControl(false, true);
    EXPECT_EQ(modem.Carrier(), !hang_up);
    EXPECT_EQ(port.statuses.back().dcd, !hang_up);
    modem.ModemControl(true, false);
    EXPECT_TRUE(modem.Dtr());
    EXPECT_FALSE(modem.Rts());
    const std::vector<platform::SimModem::ControlChange> changes = {
        {true, true}, {false, true}, {true, false}};
    EXPECT_EQ(modem.ControlChanges(), changes);
  }
}

}  // namespace
