// The plan of a DOS program's run in DOSBox: which files are DOS programs,
// the DOS names of host paths on the board's drives, and the configuration
// that mounts the drives, sets the current directory, joins the COM port to
// the board's port and runs the program.
#include "platform/process/dos_emulator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/harness/temp_dir.h"

namespace platform {
namespace {

// Both tests must agree: the extension, in either case, makes a file a candidate, and a script's
// "#!" or an ELF header rules it out again. Batch text under README.TXT is not a DOS program,
// while a .COM file with nothing in it is one.
TEST(DosEmulator, TellsDosProgramsFromLinuxOnesByNameAndFirstBytes) {
  TempDir dir;
  struct Case {
    const char* name;
    // A std::string and not a char pointer, so that the headers built with a count (6 and 8) keep
    // their zero bytes on the way to the disk.
    std::string bytes;
    bool dos;
  };
  const std::vector<Case> cases = {
      {"DOOR.BAT", "@ECHO OFF\r\nD:\r\n", true},
      {"door.bat", "cd \\doors\r\n", true},
      {"GAME.EXE", std::string("MZ\x90\0\x03\0", 6), true},
      {"TOOL.COM", "\xb8\x00\x4c\xcd\x21", true},
      {"EMPTY.COM", "", true},
      {"SCRIPT.BAT", "#!/bin/sh\necho door\n", false},
      {"DSZ.COM", "#!/bin/sh\nexec sz \"$@\"\n", false},
      {"LINUX.EXE",
       std::string("\x7f"
                   "ELF\x02\x01\x01\0",
                   8),
       false},
      {"README.TXT", "@ECHO OFF\r\n", false},
      {"door", "@ECHO OFF\r\n", false},
  };
  for (const Case& c : cases) {
    dir.Write(c.name, c.bytes);
    EXPECT_EQ(IsDosProgram(dir.File(c.name)), c.dos) << c.name;
  }
  // The name alone would pass, but there is no file to read, so the answer is no.
  EXPECT_FALSE(IsDosProgram(dir.File("MISSING.BAT")));
}

// The three roots lie inside one another, so several can hold the same path and the longest must
// win: LORD.EXE lies below E:, C: and D:, and is named D:\LORD\LORD.EXE, not
// C:\DOORS\LORD\LORD.EXE.
TEST(DosEmulator, AHostPathHasTheDosNameOfTheDeepestDriveThatHoldsIt) {
  // One entry for each letter, counted from A, so C: is entry 2; an empty entry is a drive without
  // a directory.
  DriveMap roots{};
  roots['C' - 'A'] = "/srv/bbs";
  roots['D' - 'A'] = "/srv/bbs/doors";
  roots['E' - 'A'] = "/";
  struct Case {
    const char* host;
    std::optional<std::string> dos;
  };
  // A root holds a path only at a whole directory name: /srv/bbsx begins with the letters of C:'s
  // root, yet falls to E:. Each part must fit eight characters, one dot and three more, so
  // LongDirectory (13 letters), .LONG (4), a second dot, a blank and a bare final dot leave a path
  // without a name.
  const std::vector<Case> cases = {
      {"/srv/bbs", "C:\\"},
      {"/srv/bbs/door.bat", "C:\\DOOR.BAT"},
      {"/srv/bbs/Msgs/O1.MSG", "C:\\MSGS\\O1.MSG"},
      {"/srv/bbs/doors/lord/LORD.EXE", "D:\\LORD\\LORD.EXE"},
      {"/srv/bbsx/FILE", "E:\\SRV\\BBSX\\FILE"},
      {"/tmp/A-B_C~1.$$$", "E:\\TMP\\A-B_C~1.$$$"},
      {"/srv/bbs/LongDirectory/X", std::nullopt},
      {"/srv/bbs/NAME.LONG", std::nullopt},
      {"/srv/bbs/TWO.DOTS.X", std::nullopt},
      {"/srv/bbs/a b", std::nullopt},
      {"/srv/bbs/NAME.", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DosNameOf(c.host, roots), c.dos) << c.host;
  // E: was the root directory and caught whatever the other drives did not; without it no drive
  // holds /tmp.
  roots['E' - 'A'].clear();
  EXPECT_EQ(DosNameOf("/tmp/X", roots), std::nullopt);
}

// A board moved over from DOS: drive C: is c/, the board in c/bbs with its
// door batch file, the doors on drive D:.
struct DosBoard {
  DosBoard() {
    dir.Write("c/bbs/door.bat", "@ECHO OFF\r\n");
    dir.Write("doors/UART/UARTDOOR.COM", "");
    dir.Write("helper/ORBIPORT.COM", "");
    run.drives['C' - 'A'] = dir.File("c");
    // From c/bbs the two steps up lead through c to the temporary directory, so this is its doors
    // directory, the one Mount('D', "doors") expects.
    run.drives['D' - 'A'] = "../../doors";  // relative: taken in the board's directory
    run.directory = dir.File("c/bbs");
    run.program = dir.File("c/bbs/door.bat");
    run.arguments = {"REMOTE"};
    run.com = 2;
    run.bridge_port = 40123;
    run.helper_dir = dir.File("helper");
  }
  // The MOUNT line a plan should hold for a directory below the temporary one. The canonical path
  // makes the relative D: entry and an absolute one come out as the same text.
  std::string Mount(char letter, const std::string& path) const {
    return std::string("MOUNT ") + letter + " \"" + CanonicalPath(dir.File(path)) + "\"\n";
  }
  // The plan looks at the disk (a current directory that is missing makes none), so these files
  // must be there whenever run is planned.
  TempDir dir;
  DosRun run;
};

// The text from the first place where from stands, that heading included, to the end. Without it
// the result is empty, and the comparison fails with the expected text shown.
std::string After(const std::string& text, const std::string& from) {
  const size_t at = text.find(from);
  return at == std::string::npos ? std::string() : text.substr(at);
}

// COM 2 puts the null modem on serial2 and disables the other three. The helper must run before
// the door and again with END after it. A batch file started from another without CALL does not
// return to it, so neither the END nor the EXIT would be reached.
TEST(DosEmulator, ALineRunMountsTheDrivesJoinsTheComPortAndRunsTheBatchFileInTheBoardsDirectory) {
  DosBoard b;
  const DosRunPlan plan = PlanDosRun(b.run);
  ASSERT_EQ(plan.problem, "");
  // Comparing everything to the end of the configuration fixes the order of the commands as well
  // as their presence.
  EXPECT_EQ(After(plan.config, "[serial]"),
            "[serial]\n"
            "serial1=disabled\n"
            "serial2=nullmodem server:127.0.0.1 port:40123 transparent:1 usedtr:1 rxdelay:1000 "
            "txdelay:2\n"
            "serial3=disabled\n"
            "serial4=disabled\n"
            "[autoexec]\n"
            "@ECHO OFF\n" +
                b.Mount('C', "c") + b.Mount('D', "doors") + b.Mount('Y', "helper") +
                "Y:\\ORBIPORT.COM\n"
                "C:\n"
                "CD \\BBS\n"
                "CALL C:\\BBS\\DOOR.BAT REMOTE\n"
                "Y:\\ORBIPORT.COM END\n"
                "EXIT\n");
  // No window and no sound on the line.
  for (const char* setting : {"output=surface\n", "nosound=true\n", "sbtype=none\n",
                              "pcspeaker=false\n", "mpu401=none\n"})
    EXPECT_NE(plan.config.find(setting), std::string::npos) << setting;
  // SDL reads its drivers from these variables; the dummy ones open neither a window nor a sound
  // device.
  EXPECT_EQ(HeadlessEnvironment(),
            (std::vector<std::string>{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}));
}

// With C: free the board's directory becomes its root, hence "CD \" where the other board has "CD
// \BBS". A .COM program comes back to the batch file by itself and needs no CALL.
TEST(DosEmulator, ABoardDirectoryOnNoDriveIsDriveCAndAProgramRunsWithoutCall) {
  DosBoard b;
  b.run.drives = {};
  b.run.drives['D' - 'A'] = b.dir.File("doors");
  b.run.program = b.dir.File("doors/UART/UARTDOOR.COM");
  b.run.arguments = {"C:\\DOOR.SYS"};
  b.run.com = 1;
  const DosRunPlan plan = PlanDosRun(b.run);
  ASSERT_EQ(plan.problem, "");
  EXPECT_NE(plan.config.find("serial1=nullmodem server:127.0.0.1 port:40123 "), std::string::npos);
  EXPECT_EQ(After(plan.config, "[autoexec]"),
            "[autoexec]\n"
            "@ECHO OFF\n" +
                b.Mount('C', "c/bbs") + b.Mount('D', "doors") + b.Mount('Y', "helper") +
                "Y:\\ORBIPORT.COM\n"
                "C:\n"
                "CD \\\n"
                "D:\\UART\\UARTDOOR.COM C:\\DOOR.SYS\n"
                "Y:\\ORBIPORT.COM END\n"
                "EXIT\n");
  // Drive C: taken elsewhere: the board's directory gets the next free one.
  b.run.drives['C' - 'A'] = b.dir.File("doors");
  // With C: and E: taken, D: is the next free letter. The added mount takes its place in letter
  // order, before E:.
  b.run.drives['D' - 'A'].clear();
  b.run.drives['E' - 'A'] = b.dir.File("doors");
  EXPECT_NE(PlanDosRun(b.run).config.find(b.Mount('D', "c/bbs") + b.Mount('E', "doors")),
            std::string::npos);
}

// COM 0 means no line: neither the null modem nor the helper appears, and EXIT follows directly on
// the door's CALL.
TEST(DosEmulator, AtTheConsoleTheEmulatorHasItsWindowAndSoundAndNoLine) {
  DosBoard b;
  b.run.com = 0;
  const DosRunPlan plan = PlanDosRun(b.run);
  ASSERT_EQ(plan.problem, "");
  EXPECT_EQ(plan.config.find("nosound"), std::string::npos);
  EXPECT_EQ(plan.config.find("output="), std::string::npos);
  EXPECT_EQ(plan.config.find("nullmodem"), std::string::npos);
  EXPECT_EQ(plan.config.find("ORBIPORT"), std::string::npos);
  EXPECT_NE(plan.config.find("CALL C:\\BBS\\DOOR.BAT REMOTE\nEXIT\n"), std::string::npos);
}

// A plan is either a configuration or a problem, never half of each: in each case here the problem
// is told and the configuration stays empty.
TEST(DosEmulator, WhatDosCannotNameOrQuoteMakesNoPlan) {
  struct Case {
    const char* what;
    void (*change)(DosBoard&);
    // Only the start of the message, since some go on with a path in the temporary directory. The
    // cases with "/" expect the message to open with the program's host path.
    std::string problem_start;
  };
  const std::vector<Case> cases = {
      {"a program on no drive",
       [](DosBoard& b) {
         // This directory stands beside c and doors, so neither C: nor D: reaches it.
         b.dir.Write("elsewhere/X.BAT", "");
         b.run.program = b.dir.File("elsewhere/X.BAT");
       },
       "/"},
      {"a long name",
       [](DosBoard& b) {
         // The directory is on C:, but thirteen letters before the dot are more than the eight DOS
         // allows.
         b.dir.Write("c/bbs/LongNamedDoor.bat", "");
         b.run.program = b.dir.File("c/bbs/LongNamedDoor.bat");
       },
       "/"},
      {"an argument with a blank", [](DosBoard& b) { b.run.arguments = {"TWO WORDS"}; },
       "A DOS program cannot be given the argument \"TWO WORDS\""},
      {"an argument with a redirection", [](DosBoard& b) { b.run.arguments = {">NUL"}; },
       "A DOS program cannot be given the argument \">NUL\""},
      {"an empty argument", [](DosBoard& b) { b.run.arguments = {""}; },
       "A DOS program cannot be given the argument \"\""},
      {"a drive the shell would read a variable in",
       [](DosBoard& b) {
         // The MOUNT line stands in a batch section, where a percent sign begins a variable, so
         // quotes around the path would not keep it whole.
         b.dir.Write("100%/X", "");
         b.run.drives['E' - 'A'] = b.dir.File("100%");
       },
       "The directory "},
      {"a current directory that is not there",
       [](DosBoard& b) { b.run.directory = b.dir.File("gone"); }, "The current directory "},
  };
  for (const Case& c : cases) {
    // A new board for each case, so that its one change is the only thing wrong.
    DosBoard b;
    c.change(b);
    const DosRunPlan plan = PlanDosRun(b.run);
    EXPECT_TRUE(plan.problem.starts_with(c.problem_start)) << c.what << ": " << plan.problem;
    EXPECT_EQ(plan.config, "") << c.what;
  }
}

TEST(DosEmulator, TheRunsFilesAreTheOwnersAloneAndGoWithTheRun) {
  // Declared outside the block, to be looked up once the files object is gone.
  std::string directory;
  {
    DosRunFiles files;
    ASSERT_TRUE(files.Make());
    directory = files.Directory();
    ASSERT_TRUE(files.Write("DOSBOX.CNF", "[autoexec]\n"));
    struct stat st {};
    ASSERT_EQ(stat(directory.c_str(), &st), 0);
    // The mask drops the file type bits. A directory needs the execute bit to be entered, so it
    // has 0700 where the file in it has 0600.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The test writes only DOSBOX.CNF; the helper has to come from DosRunFiles itself.
    ASSERT_EQ(stat((directory + "/ORBIPORT.COM").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The port helper as DOS runs it: a jump over its resident part first,
    // the exit last.
    std::ifstream helper(directory + "/ORBIPORT.COM", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(helper)),
                            std::istreambuf_iterator<char>());
    EXPECT_TRUE(bytes.starts_with("\xE9"));
    // The length is given because the second byte is zero, where a plain literal would end.
    EXPECT_TRUE(bytes.ends_with(std::string("\xB8\x00\x4C\xCD\x21", 5)));
  }
  // The destructor has run by now and must have removed the directory with both files in it.
  struct stat st {};
  EXPECT_NE(stat(directory.c_str(), &st), 0);
}

}  // namespace
}  // namespace platform
