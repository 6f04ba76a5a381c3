// A telnet call in progress on the virtual modem over loopback, for the tests
// of child programs on the line: the board's UART reads nothing (it waits for
// the child), and a program runner whose line runs use the modem's line.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/text_screen.h"
#include "platform/lines/virtual_modem.h"
#include "platform/process/child_process.h"
#include "tests/harness/temp_dir.h"
#include "tests/platform/line_test_support.h"

namespace platform::testing {

// What the modem offers a telnet caller first.
inline const std::string kTelnetOffers(
    "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x18", 18);

struct CallInProgress {
  explicit CallInProgress(CallerCharset charset = CallerCharset::kCp437) {
    unsetenv("COMSPEC");
    VirtualModemOptions options;
    options.port = 0;
    options.charset = charset;
    options.ring_on_ms = 50;
    modem = std::make_unique<VirtualModem>(options);
    std::string error;
    EXPECT_TRUE(modem->Start(&error)) << error;
    modem->Attach(&uart);
    modem->ModemControl(true, true);
    for (char c : std::string("ATE0V0S0=1\r"))
      modem->Transmit(static_cast<uint8_t>(c));
    uart.Take(13);  // the command's echo and its result
    caller = std::make_unique<LoopbackCaller>(modem->ListeningPort());
    EXPECT_TRUE(uart.WaitForStatus([](ModemStatus s) { return s.dcd; }));
    uart.Take(5);  // the ring and the connect code
    EXPECT_EQ(caller->Read(kTelnetOffers.size()), kTelnetOffers);
    uart.SetRoom(0);
    runner.SetLineSource([this](int) { return modem->LineForChild(); });
  }
  ~CallInProgress() {
    modem->Stop();
    modem->Attach(nullptr);
  }
  void Script(std::string_view name, std::string_view body) {
    dir.WriteProgram(name, "#!/bin/sh\n" + std::string(body));
  }
  ChildResult Run(std::string command, ChildStreams streams,
                  std::vector<std::string> arguments = {}) {
    ChildRequest request;
    request.command = std::move(command);
    request.arguments = std::move(arguments);
    request.directory = dir.path();
    request.streams = streams;
    request.line_com = 1;
    return runner.Run(request);
  }

  TempDir dir;
  RecordingPort uart;
  std::unique_ptr<VirtualModem> modem;
  std::unique_ptr<LoopbackCaller> caller;
  TextScreen screen;
  RealProgramRunner runner{screen};
};

}  // namespace platform::testing
