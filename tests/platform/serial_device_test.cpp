/*
 * Runs SerialDevice over a pseudo-terminal: bytes both ways, line settings, modem status, a port
 * without room, a child program on the line and a start that fails. Tests that attach a port start
 * the device first, and at the end stop it before detaching the port. Bytes arrive some time after
 * they are sent, so both ends wait for them with a time limit, and a lost byte gives a short
 * result instead of a hang.
 */
#include "platform/lines/serial_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/console/text_screen.h"
#include "platform/process/child_process.h"
#include "tests/harness/temp_dir.h"
#include "tests/platform/line_test_support.h"

namespace platform {
namespace {

using testing::RecordingPort;

// A pseudo-terminal: the device opens its slave side, the test plays the
// modem on the master side.
struct PtyModem {
  PtyModem() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master, 0);
    // The slave side can be opened only after grantpt and unlockpt, so both are done before a
    // device is given the path.
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    // ptsname returns a static buffer that a later call may overwrite, so the name is copied into
    // a string.
    path = ptsname(master);
  }
  ~PtyModem() { close(master); }
  void Send(const std::string& bytes) {
    EXPECT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string Read(size_t count) {
    std::string got;
    while (got.size() < count) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10'000) <= 0) break;
      char buffer[256];
      // Never reads more than was asked for, so further bytes stay in the terminal for the next
      // Read.
      ssize_t n = read(master, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
  int master = -1;
  std::string path;
};

TEST(SerialDevice, CarriesBytesBothWaysUnchanged) {
  PtyModem pty;
  SerialDevice device(pty.path);
  RecordingPort port;
  std::string error;
  ASSERT_TRUE(device.Start(&error)) << error;
  device.Attach(&port);
  // A terminal left in its usual mode could translate CR and LF, take 0x11 and 0x13 as flow
  // control and 0x03 as an interrupt. All of them have to pass as plain data.
  for (char c : std::string("ATZ\r\n\xff\x11\x13"))
    device.Transmit(static_cast<uint8_t>(c));
  EXPECT_EQ(pty.Read(8), "ATZ\r\n\xff\x11\x13");
  pty.Send("10\r\x03\xff\n");
  EXPECT_EQ(port.Take(6), "10\r\x03\xff\n");
  device.Stop();
  device.Attach(nullptr);
}

TEST(SerialDevice, AChildProgramDrivesTheLineInTheUartsPlace) {
  PtyModem pty;
  SerialDevice device(pty.path);
  RecordingPort port;
  ASSERT_TRUE(device.Start(nullptr));
  device.Attach(&port);
  TempDir dir;
  // The script writes four bytes, 's', 'z', 0xFF and CR, then copies exactly three bytes of its
  // input to a file and ends.
  dir.WriteProgram("DSZ.COM", "#!/bin/sh\nprintf 'sz\\377\\r'\nhead -c 3 > GOT.BIN\n");
  TextScreen screen;
  RealProgramRunner runner(screen);
  runner.SetLineSource([&device](int) { return device.LineForChild(); });
  // With no room the port cannot take the modem's three bytes, so they are still there for the
  // child.
  port.SetRoom(0);
  pty.Send("\xff\r\x18");
  ChildRequest request;
  request.command = "DSZ.COM";
  request.directory = dir.path();
  request.streams = ChildStreams::kPipes;
  EXPECT_EQ(runner.Run(request), (ChildResult{0, 0, false}));
  // A serial line has no telnet: every byte as it is, both ways.
  EXPECT_EQ(pty.Read(4), "sz\xff\r");
  EXPECT_EQ(dir.Read("GOT.BIN"), "\xff\r\x18");
  EXPECT_EQ(port.Pending(), "");
  device.Stop();
  device.Attach(nullptr);
}

TEST(SerialDevice, TheUartsSettingsSetTheLine) {
  PtyModem pty;
  SerialDevice device(pty.path);
  ASSERT_TRUE(device.Start(nullptr));
  // A pseudo-terminal keeps 8 data bits with parity off whatever is asked,
  // so what it can show is the speed, the stop bits and the kind of parity.
  struct Case {
    LineSettings line;
    speed_t speed;
    tcflag_t parity_kind;  // PARODD and CMSPAR as set
    bool two_stops;
  };
  // Mark parity shows as both flags, space as CMSPAR alone and odd as PARODD alone; none and even
  // both show as 0. A speed of 2000 has no termios constant and comes out as 1200.
  const Case cases[] = {
      {{2400, 8, 'N', 1}, B2400, 0, false},      {{1200, 7, 'E', 1}, B1200, 0, false},
      {{300, 7, 'O', 2}, B300, PARODD, true},    {{9600, 8, 'M', 1}, B9600, PARODD | CMSPAR, false},
      {{2000, 5, 'S', 1}, B1200, CMSPAR, false}, {{19200, 8, 'N', 2}, B19200, 0, true},
  };
  for (const Case& c : cases) {
    device.SetLine(c.line);
    termios tio{};
    // On Linux both sides of a pseudo-terminal share one set of settings, so the master shows what
    // the device set on the slave.
    ASSERT_EQ(tcgetattr(pty.master, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), c.speed) << c.line.speed;
    EXPECT_EQ(tio.c_cflag & (PARODD | CMSPAR), c.parity_kind) << c.line.parity;
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.two_stops) << c.line.speed;
  }
  device.Stop();
}

// A pseudo-terminal has no modem control lines to read, so the device reports a fixed status with
// the carrier present.
TEST(SerialDevice, ALineWithoutModemSignalsIsADirectLine) {
  PtyModem pty;
  SerialDevice device(pty.path);
  RecordingPort port;
  ASSERT_TRUE(device.Start(nullptr));
  device.Attach(&port);
  device.ModemControl(true, true);
  EXPECT_EQ(port.Status(), (ModemStatus{true, true, false, true}));
  device.Stop();
  device.Attach(nullptr);
}

TEST(SerialDevice, WaitsForRoomInTheUart) {
  PtyModem pty;
  SerialDevice device(pty.path);
  RecordingPort port;
  port.SetRoom(0);
  ASSERT_TRUE(device.Start(nullptr));
  device.Attach(&port);
  std::string sent;
  for (int i = 0; i < 3000; ++i)
    sent.push_back(static_cast<char>('0' + i % 10));
  pty.Send(sent);
  std::string got;
  while (got.size() < sent.size()) {
    // The room has to be set before the device is told of it, since the port's room limits what
    // goes over. At 100 bytes a round, 3000 bytes take thirty rounds.
    port.SetRoom(100);
    device.ReceiveRoomAvailable();
    std::string part = port.Take(std::min<size_t>(100, sent.size() - got.size()));
    // An empty result means the port's wait ran out. Leaving the loop lets the comparison below
    // fail instead of going round forever.
    if (part.empty()) break;
    got += part;
  }
  EXPECT_EQ(got, sent);
  device.Stop();
  device.Attach(nullptr);
}

// A failed Start returns false and fills in the path and the system's error text. The message is
// optional, as other tests pass nullptr.
TEST(SerialDevice, MissingDeviceIsReported) {
  SerialDevice device("/nonexistent/ttyS9");
  std::string error;
  EXPECT_FALSE(device.Start(&error));
  EXPECT_EQ(error, "/nonexistent/ttyS9: No such file or directory");
}

}  // namespace
}  // namespace platform
