// The starter board's display screens and bulletins: every screen the board
// shows is there in both variants, fits the caller's 80 x 24 screen as the
// console driver draws it, and offers the keys its menu really takes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console/text_screen.h"

namespace {

const std::string kMenus = std::string(ORBINEX_BOARD_DIR) + "/MENUS/";
const std::string kBulletins = std::string(ORBINEX_BOARD_DIR) + "/BULLETIN/";

std::string ReadFile(const std::string& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

struct ScreenKeys {
  const char* name;
  std::vector<std::string> keys;  // each shown as "[K]"
};

// The keys each menu acts on (Enter, where it leaves the menu, is named in
// words).
const std::vector<ScreenKeys>& Screens() {
  static const std::vector<ScreenKeys> screens = {
      {"WELCOME", {}},
      {"RULES", {}},
      {"HOWDY", {}},
      {"MAINMENU", {"B", "C", "D", "F", "G", "H", "L", "M", "P", "U", "W", "#"}},
      {"NOCHAT", {}},
      {"GOODBYE", {}},
      {"BULLET", {"1", "2", "3", "4"}},
      {"CHKMAIL", {"A", "E", "F", "M", "N", "R", "S", "T", "U"}},
      {"INFO", {}},
      {"SYSOP1", {"B", "C", "D", "F", "K", "L", "M", "P", "R", "S", "T", "U"}},
      {"SYSOP2", {"D", "E", "I", "K", "L", "N", "T", "V", "W"}},
      {"FILEMENU", {"D", "F", "G", "K", "N", "Q", "T", "U", "V", "W", "?", "#"}},
      {"PROTOCOL", {"X", "C", "K", "Y", "Z", "E"}},
  };
  return screens;
}

// Every line ends CR LF, the last one included.
bool CrLfLines(const std::string& bytes) {
  if (bytes.size() < 2 || bytes.substr(bytes.size() - 2) != "\r\n") return false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
    if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) return false;
  }
  return true;
}

// Draws the bytes on a fresh screen; a row only ever changes at a line feed,
// so no line runs past column 79 into the next, and nothing scrolls.
::testing::AssertionResult FitsTheScreen(const std::string& bytes) {
  platform::TextScreen screen;
  int line = 1;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int row = screen.CursorRow();
    screen.PutChar(static_cast<uint8_t>(bytes[i]));
    if (bytes[i] == '\n') {
      ++line;
    } else if (screen.CursorRow() != row) {
      return ::testing::AssertionFailure() << "line " << line << " runs past column 79";
    }
  }
  if (screen.Scrolls() != 0) return ::testing::AssertionFailure() << "the screen scrolled";
  if (screen.CursorRow() > 25 || !screen.RowText(25).empty())
    return ::testing::AssertionFailure() << "more than 24 rows";
  return ::testing::AssertionSuccess();
}

bool PlainAscii(const std::string& bytes) {
  for (char c : bytes)
    if (c != '\r' && c != '\n' && (c < 0x20 || c > 0x7E)) return false;
  return true;
}

TEST(StarterScreens, EveryScreenInBothVariantsFitsAndEndsWell) {
  for (const ScreenKeys& screen : Screens()) {
    for (const char* extension : {".ASC", ".ANS"}) {
      const std::string name = std::string(screen.name) + extension;
      SCOPED_TRACE(name);
      bool found = false;
      const std::string bytes = ReadFile(kMenus + name, found);
      ASSERT_TRUE(found);
      EXPECT_EQ(bytes.find('\x1a'), std::string::npos);
      EXPECT_TRUE(CrLfLines(bytes));
      EXPECT_TRUE(FitsTheScreen(bytes));
    }
  }
}

TEST(StarterScreens, PlainVariantIsAsciiAndColourVariantDrawsInColour) {
  for (const ScreenKeys& screen : Screens()) {
    SCOPED_TRACE(screen.name);
    bool found = false;
    EXPECT_TRUE(PlainAscii(ReadFile(kMenus + screen.name + ".ASC", found)));
    const std::string ansi = ReadFile(kMenus + screen.name + ".ANS", found);
    platform::TextScreen drawn;
    drawn.PutText(ansi);
    // The frame's corner is CP437 line drawing in a colour of its own, and
    // the screen leaves the colour reset for the prompt that follows.
    EXPECT_EQ(drawn.ReadCell(1, 1).character, 0xC9);
    EXPECT_NE(drawn.ReadCell(1, 1).attribute, 0x07);
    EXPECT_EQ(drawn.CurrentAttribute(), 0x07);
  }
}

TEST(StarterScreens, MenusOfferTheirKeysInBothVariants) {
  for (const ScreenKeys& screen : Screens()) {
    SCOPED_TRACE(screen.name);
    bool found = false;
    const std::string plain = ReadFile(kMenus + screen.name + ".ASC", found);
    platform::TextScreen drawn;
    drawn.PutText(ReadFile(kMenus + screen.name + ".ANS", found));
    std::string ansi_text;
    for (int row = 1; row <= 24; ++row)
      ansi_text += drawn.RowText(row) + "\n";
    for (const std::string& key : screen.keys) {
      EXPECT_NE(plain.find("[" + key + "]"), std::string::npos) << key;
      EXPECT_NE(ansi_text.find("[" + key + "]"), std::string::npos) << key;
    }
  }
}

TEST(StarterScreens, TheStarterConfigurationPointsAtThem) {
  bool found = false;
  const std::string config = ReadFile(std::string(ORBINEX_BOARD_DIR) + "/ORBI.CNF", found);
  ASSERT_TRUE(found);
  EXPECT_NE(config.find("\r\nMENUDRV MENUS/\r\n"), std::string::npos);
  EXPECT_NE(config.find("\r\nBULLDRV BULLETIN/\r\n"), std::string::npos);
}

TEST(StarterBulletins, TheBulletinMenuListsTheBulletinsThatExist) {
  bool found = false;
  const std::string menu = ReadFile(kMenus + "BULLET.ASC", found);
  for (int n = 1; n <= 7; ++n) {
    SCOPED_TRACE(n);
    const std::string bulletin = ReadFile(kBulletins + "BULL" + std::to_string(n) + ".TXT", found);
    EXPECT_EQ(found, menu.find("[" + std::to_string(n) + "]") != std::string::npos);
    if (!found) continue;
    EXPECT_TRUE(CrLfLines(bulletin));
    EXPECT_TRUE(PlainAscii(bulletin));
    std::istringstream lines(bulletin);
    for (std::string line; std::getline(lines, line);)
      EXPECT_LE(line.size(), 80u) << line;  // 79 characters and the CR
  }
}

}  // namespace
