// A small program for the console terminal's end-to-end test: it takes the
// terminal it runs in, shows a status-window-like pair of rows, and writes
// every key the keyboard delivers to a log file (a plain key as its byte in
// hex, a function or Alt key as "0:" and its scan code) until it reads "q";
// "b" also writes a bell to the screen, "f" stops as a file error does, "w"
// is busy for a second without taking keys. "r" looks at the keyboard as
// fast as a screen shown at full speed does, then at the pace of a slow
// loop, and logs "slow" between the two and whether a key came within two
// seconds of it ("taken" or "missed"). With "--tty" it uses the controlling
// terminal, as the one-call mode does.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include "platform/console/console_terminal.h"
#include "platform/console/text_screen.h"
#include "platform/dos/dos_file.h"
#include "platform/pc/keyboard.h"

int main(int argc, char** argv) {
  // "--tty LOG" takes the controlling terminal, as the one-call mode does.
  const bool controlling = argc == 3 && std::string(argv[1]) == "--tty";
  if (argc != 2 && !controlling) return 2;
  std::FILE* log = std::fopen(argv[argc - 1], "w");
  if (!log) return 2;
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  platform::ConsoleTerminal terminal(screen, keyboard);
  if (!terminal.Open(controlling ? platform::ConsoleTerminal::Where::kControllingTerminal
                                 : platform::ConsoleTerminal::Where::kStandardStreams)) {
    std::fputs("headless\n", log);
    std::fclose(log);
    return 3;
  }
  keyboard.SetSource(&terminal);
  screen.PutText("\x1b[0;1;36;40mPROBE READY \x01\x02\x03 \xC9\xCD\xBB\x1b[0m\r\n");
  for (int column = 1; column <= 78; ++column)
    screen.WriteCell(column, 23, 0xCD, 0x09);
  // Row 21: one cell for each of a few foreground and background pairs.
  const std::pair<char, uint8_t> samples[] = {{'Y', 0x1E}, {'r', 0x47}, {'k', 0x70},
                                              {'n', 0x07}, {'g', 0x08}, {'M', 0x5D}};
  for (size_t i = 0; i < std::size(samples); ++i)
    screen.WriteCell(static_cast<int>(i) + 1, 21, static_cast<uint8_t>(samples[i].first),
                     samples[i].second);
  const std::string row24 = " NAME: SYSOP  LEV: 9";
  for (size_t i = 0; i < row24.size(); ++i)
    screen.WriteCell(static_cast<int>(i) + 1, 24, static_cast<uint8_t>(row24[i]), 0x0F);
  terminal.Draw(true);
  std::fprintf(log, "ready %d\n", static_cast<int>(::getpid()));
  std::fflush(log);
  for (;;) {
    if (!keyboard.KeyWaiting()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    const uint8_t key = keyboard.ReadKey();
    char line[16];
    if (key == 0) {
      std::snprintf(line, sizeof line, "0:%02X", keyboard.ReadKey());
    } else {
      std::snprintf(line, sizeof line, "%02X", key);
    }
    std::fprintf(log, "%s\n", line);
    std::fflush(log);
    screen.PutText(std::string("key ") + line + "\r\n");
    if (key == 'b') screen.PutChar(7);
    // "w": a second of being busy elsewhere, the terminal polled as the
    // board's clock polls it while the board writes, but no key taken.
    if (key == 'w') {
      for (int i = 0; i < 200; ++i) {
        terminal.PollKeys();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    if (key == 'r') {
      for (int i = 0; i < 2'000'000; ++i)
        if (keyboard.KeyWaiting()) break;
      std::fputs("slow\n", log);
      std::fflush(log);
      bool taken = false;
      for (int i = 0; i < 400 && !taken; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        taken = keyboard.KeyWaiting();
      }
      std::fputs(taken ? "taken\n" : "missed\n", log);
      std::fflush(log);
    }
    if (key == 'f') platform::FileErrorStop("PROBE.DAT", "write");
    if (key == 'q') break;
  }
  terminal.Close();
  std::fputs("end\n", log);
  std::fclose(log);
  return 0;
}
