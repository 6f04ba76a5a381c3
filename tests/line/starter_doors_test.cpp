// The starter board's outside programs as shipped, run through the runner on
// a telnet call: the remote shell takes a command and EXIT, and the door
// reads its DOOR.SYS. (The whole door game is played end to end in e2e.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "tests/platform/call_in_progress.h"

namespace {

namespace fs = std::filesystem;
using platform::ChildResult;
using platform::ChildStreams;
using platform::testing::CallInProgress;

// The starter board's file, in the call's directory with its run bit.
void Ship(CallInProgress& call, const std::string& name) {
  fs::copy_file(fs::path(ORBINEX_BOARD_DIR) / name, call.dir.File(name));
}

TEST(StarterPrograms, TheRemoteShellRunsACommandAndEndsOnExit) {
  CallInProgress call;
  Ship(call, "RCTTY.BAT");
  std::thread caller([&call] {
    // The prompt names the board's directory.
    const std::string prompt = call.dir.path() + "> ";
    EXPECT_NE(call.caller->ReadUntil(prompt), "") << "no prompt";
    call.caller->Send("echo hello $((6 * 7))\r");
    EXPECT_NE(call.caller->ReadUntil(std::string("hello 42\r\0\n", 11) + prompt), "");
    // EXIT in capitals, as the board told the caller to type it.
    call.caller->Send("EXIT\r");
  });
  EXPECT_EQ(call.Run(call.dir.File("RCTTY.BAT"), ChildStreams::kTerminal),
            (ChildResult{0, 0, false}));
  caller.join();
}

TEST(StarterPrograms, TheDoorGreetsTheCallerOfDoorSys) {
  CallInProgress call;
  Ship(call, "DOOR.BAT");
  call.dir.Write("DOOR.SYS", "ANN CALLER\r\n1\r\n2400\r\n-3\r\nM\r\nS\r\n");
  std::thread caller([&call] {
    EXPECT_NE(call.caller->ReadUntil("Welcome, ANN CALLER!"), "");
    // A plain-text caller gets no colour, and no time is no negative time.
    const std::string greeting = call.caller->ReadUntil("Guess #1: ");
    EXPECT_EQ(greeting.find('\x1b'), std::string::npos) << greeting;
    EXPECT_NE(greeting.find("You have 0 minutes left on the board today."), std::string::npos)
        << greeting;
    call.caller->Send("q\r");
  });
  EXPECT_EQ(call.Run("DOOR.BAT", ChildStreams::kTerminal, {"REMOTE"}), (ChildResult{0, 0, false}));
  caller.join();
  // Without its drop file the door says so and ends.
  fs::remove(call.dir.File("DOOR.SYS"));
  EXPECT_EQ(call.Run("DOOR.BAT", ChildStreams::kTerminal, {"REMOTE"}), (ChildResult{0, 1, false}));
}

}  // namespace
