#include "platform/dos/dos_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/temp_dir.h"

namespace platform {
namespace {

// A DOS machine's two drives copied to a Linux disk in mixed case: drive C
// in c/ with the board in c/BBS, drive D in d/.
struct CopiedDrives {
  CopiedDrives() {
    for (const char* file : {"c/BBS/ORBI.CNF", "c/BBS/menus/Welcome.asc", "c/BBS/MSGS/o7.msg",
                             "d/FILES/game.zip", "c/BBS/USERS/Users.bbs", "c/BBS/USERS/USERS.BBS",
                             "c/BBS/TWO/aB.TXT", "c/BBS/TWO/Ab.TXT"}) {
      dir.Write(file, "x");
    }
    drives['C' - 'A'] = dir.File("c");
    drives['D' - 'A'] = dir.File("d/");
  }
  DosPath Resolve(std::string_view name) const {
    return ResolveDosPath(name, dir.File("c/BBS"), drives);
  }
  TempDir dir;
  DriveMap drives{};
};

struct PathCase {
  const char* dos_name;
  const char* host;  // below the temporary directory
  char drive;
};

TEST(DosPath, NamesFindTheirFilesAsDosWould) {
  const CopiedDrives board;
  const std::vector<PathCase> cases = {
      {"ORBI.CNF", "c/BBS/ORBI.CNF", 0},
      {"orbi.cnf", "c/BBS/ORBI.CNF", 0},
      {"MENUS\\WELCOME.ASC", "c/BBS/menus/Welcome.asc", 0},
      {"MENUS/WELCOME.ASC", "c/BBS/menus/Welcome.asc", 0},
      {"C:\\BBS\\MENUS\\WELCOME.ASC", "c/BBS/menus/Welcome.asc", 'C'},
      {"c:\\bbs\\msgs\\O7.MSG", "c/BBS/MSGS/o7.msg", 'C'},
      {"D:\\FILES\\GAME.ZIP", "d/FILES/game.zip", 'D'},
      // From the root of the current drive, and in a drive's own directory.
      {"\\BBS\\ORBI.CNF", "c/BBS/ORBI.CNF", 'C'},
      {"C:MSGS\\O7.MSG", "c/BBS/MSGS/o7.msg", 'C'},
      {"D:FILES\\GAME.ZIP", "d/FILES/game.zip", 'D'},
      // Prefixes keep their trailing separator; the empty name is the directory.
      {"C:\\BBS\\MENUS\\", "c/BBS/menus/", 'C'},
      {"", "c/BBS/", 0},
      {"C:\\", "c/", 'C'},
      // Two names differing only in case: the one in capitals, else the
      // lowest in byte order, whatever order the directory lists them in.
      {"USERS\\users.bbs", "c/BBS/USERS/USERS.BBS", 0},
      {"TWO\\ab.txt", "c/BBS/TWO/Ab.TXT", 0},
      // Names not on the disk are written in capitals; the found part stays.
      {"C:\\BBS\\MSGS\\o8.msg", "c/BBS/MSGS/O8.MSG", 'C'},
      {"menus\\new\\bull1.txt", "c/BBS/menus/NEW/BULL1.TXT", 0},
      {"orbi.dat", "c/BBS/ORBI.DAT", 0},
  };
  for (const PathCase& c : cases) {
    const DosPath resolved = board.Resolve(c.dos_name);
    EXPECT_EQ(resolved.host, board.dir.File(c.host)) << c.dos_name;
    EXPECT_EQ(resolved.drive, c.drive) << c.dos_name;
    EXPECT_TRUE(resolved.mapped) << c.dos_name;
  }
}

TEST(DosPath, AHostPathIsTakenAsItStands) {
  const CopiedDrives board;
  EXPECT_EQ(board.Resolve("/dev/lp0").host, "/dev/lp0");
  EXPECT_EQ(board.Resolve(board.dir.File("c/BBS/orbi.cnf")).host, board.dir.File("c/BBS/orbi.cnf"));
}

TEST(DosPath, ADriveWithoutAHostDirectoryIsUnmappedAndLeadsNowhere) {
  const CopiedDrives board;
  const DosPath resolved = board.Resolve("E:\\BBS\\USERS\\USERIDS.BBS");
  EXPECT_FALSE(resolved.mapped);
  EXPECT_EQ(resolved.drive, 'E');
  EXPECT_EQ(resolved.host, board.dir.File("c/BBS/E:/BBS/USERS/USERIDS.BBS"));

  // With no mapped drive holding the current directory, the current drive
  // is C.
  DriveMap only_d{};
  only_d['D' - 'A'] = board.dir.File("d");
  const DosPath rooted = ResolveDosPath("\\BBS\\MENUS\\", board.dir.File("c/BBS"), only_d);
  EXPECT_FALSE(rooted.mapped);
  EXPECT_EQ(rooted.drive, 'C');
}

TEST(DosPath, ARelativeDriveDirectoryIsTakenInTheCurrentDirectory) {
  const CopiedDrives board;
  DriveMap drives{};
  drives['C' - 'A'] = "..";
  const std::string here = board.dir.File("c/BBS");
  EXPECT_EQ(ResolveDosPath("C:\\BBS\\MSGS\\O7.MSG", here, drives).host,
            board.dir.File("c/BBS/../BBS/MSGS/o7.msg"));
  // The current drive is the one whose directory holds the current one.
  EXPECT_EQ(ResolveDosPath("C:MSGS\\O7.MSG", here, drives).host,
            board.dir.File("c/BBS/MSGS/o7.msg"));
}

TEST(DosPath, TheDriveLetterOfAName) {
  EXPECT_EQ(DriveOf("c:\\bbs"), 'C');
  EXPECT_EQ(DriveOf("Z:"), 'Z');
  EXPECT_EQ(DriveOf("MENUS\\"), 0);
  EXPECT_EQ(DriveOf("1:\\"), 0);
  EXPECT_EQ(DriveOf("C"), 0);
}

// A path taken in the current directory, made absolute, names the same file
// from anywhere: "." and ".." steps go, names are not looked up.
TEST(DosPath, AbsolutePathsStartAtTheRoot) {
  const std::string here = AbsolutePath(".");
  ASSERT_EQ(here.front(), '/');
  EXPECT_EQ(AbsolutePath("./MAIN/../DSZ.COM"), here + "DSZ.COM");
  EXPECT_EQ(AbsolutePath("FILES/UPLOADS"), here + "FILES/UPLOADS");
  EXPECT_EQ(AbsolutePath(""), here);
  EXPECT_EQ(AbsolutePath("/srv//board/./x"), "/srv/board/x");
}

}  // namespace
}  // namespace platform
