#include "platform/pc/printer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/harness/temp_dir.h"

// The echo file is made owner-only and each line ends CR LF; lines of an
// earlier run are kept.
TEST(Printer, ANewEchoFileIsTheOwnersAloneAndLinesAreAppended) {
  TempDir dir;
  {
    platform::Printer printer;
    printer.Open(dir.File("PRN.TXT"));
    printer.PrintLine("first");
  }
  platform::Printer printer;
  printer.Open(dir.File("PRN.TXT"));
  printer.PrintLine("second");
  printer.Close();
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("PRN.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(dir.Read("PRN.TXT"), "first\r\nsecond\r\n");
}
