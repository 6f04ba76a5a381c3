// The transfer protocols: the menu keys, DSZ.COM's argument string for each
// direction and protocol, and the download estimate.
#include "files/transfer_protocols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words)
    out += (out.empty() ? "" : " ") + w;
  return out;
}

TEST(TransferProtocols, TheMenuKeysAndTheirNames) {
  struct Case {
    char key;
    TransferProtocol protocol;
    const char* name;
    int files;
  };
  const std::vector<Case> cases = {
      {'X', TransferProtocol::kXmodemChecksum, "XMODEM CHK", 1},
      {'C', TransferProtocol::kXmodemCrc, "XMODEM CRC", 1},
      {'K', TransferProtocol::kXmodem1K, "XMODEM 1K", 1},
      {'Y', TransferProtocol::kYmodem, "YMODEM", 3},
      {'Z', TransferProtocol::kZmodem, "ZMODEM", 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.key);
    const std::optional<ProtocolChoice> row = ProtocolOfKey(k.key);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->protocol, k.protocol);
    EXPECT_EQ(row->name, k.name);
    EXPECT_EQ(row->files, k.files);
    EXPECT_EQ(ProtocolRow(k.protocol)->key, k.key);
  }
  for (char key : {'E', '\r', 'x', 'A', '1'})
    EXPECT_FALSE(ProtocolOfKey(key).has_value()) << key;
}

// Every row of the table: "port " and the port digit, then the tail and the
// first name or the three places joined with single blanks, empty places
// leaving their blanks.
TEST(DszArguments, EveryDirectionAndProtocol) {
  using enum TransferProtocol;
  constexpr TransferDirection kUp = TransferDirection::kUpload;
  constexpr TransferDirection kDown = TransferDirection::kDownload;
  const TransferFiles names = {"ONE.ZIP", "TWO.ZIP", "THREE.ZIP"};
  const TransferFiles paths = {"C:\\FILES\\ONE.ZIP", "C:\\FILES\\TWO.ZIP", "D:\\X\\THREE.ZIP"};
  struct Case {
    TransferDirection direction;
    TransferProtocol protocol;
    const char* line;
  };
  const std::vector<Case> cases = {
      {kUp, kXmodemChecksum, "port 1 rx ONE.ZIP"},
      {kUp, kXmodemCrc, "port 1 rc ONE.ZIP"},
      {kUp, kXmodem1K, "port 1 rc ONE.ZIP"},
      {kUp, kYmodem, "port 1 rb -k ONE.ZIP TWO.ZIP THREE.ZIP"},
      {kUp, kZmodem, "port 1 rz ONE.ZIP TWO.ZIP THREE.ZIP"},
      {kDown, kXmodemChecksum, "port 1 sx C:\\FILES\\ONE.ZIP"},
      {kDown, kXmodemCrc, "port 1 sx C:\\FILES\\ONE.ZIP"},
      {kDown, kXmodem1K, "port 1 sx -k C:\\FILES\\ONE.ZIP"},
      {kDown, kYmodem, "port 1 sb -k C:\\FILES\\ONE.ZIP C:\\FILES\\TWO.ZIP D:\\X\\THREE.ZIP"},
      {kDown, kZmodem, "port 1 sz C:\\FILES\\ONE.ZIP C:\\FILES\\TWO.ZIP D:\\X\\THREE.ZIP"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    const TransferFiles& files = k.direction == kUp ? names : paths;
    EXPECT_EQ(Joined(DszArguments(k.direction, k.protocol, 1, files)), k.line);
  }
}

TEST(DszArguments, EmptyPlacesKeepTheirBlanksAndThePortIsOneDigit) {
  using enum TransferProtocol;
  // A ZMODEM download of one file: the path and two blanks.
  EXPECT_EQ(Joined(DszArguments(TransferDirection::kDownload, kZmodem, 1,
                                {"C:\\FILES\\NAME.ZIP", "", ""})),
            "port 1 sz C:\\FILES\\NAME.ZIP  ");
  EXPECT_EQ(DszArguments(TransferDirection::kDownload, kZmodem, 1, {"C:\\FILES\\NAME.ZIP", "", ""}),
            (std::vector<std::string>{"port", "1", "sz", "C:\\FILES\\NAME.ZIP", "", ""}));
  // An upload whose first name was dropped: the first place stays empty.
  EXPECT_EQ(Joined(DszArguments(TransferDirection::kUpload, kZmodem, 2, {"", "B.ZIP", ""})),
            "port 2 rz  B.ZIP ");
  EXPECT_EQ(Joined(DszArguments(TransferDirection::kUpload, kYmodem, 1, {"A.ZIP", "", ""})),
            "port 1 rb -k A.ZIP  ");
  // XMODEM takes the first place only.
  EXPECT_EQ(Joined(DszArguments(TransferDirection::kUpload, kXmodemCrc, 1, {"A.ZIP", "B", "C"})),
            "port 1 rc A.ZIP");
  EXPECT_EQ(Joined(DszArguments(TransferDirection::kDownload, kXmodem1K, 12, {"P", "", ""})),
            "port 1 sx -k P");
}

// Three long paths pass whole: nothing cuts a path short.
TEST(DszArguments, LongPathsAreNeverCut) {
  const std::string path(60, 'P');
  const std::vector<std::string> words =
      DszArguments(TransferDirection::kDownload, TransferProtocol::kZmodem, 1, {path, path, path});
  EXPECT_EQ(words, (std::vector<std::string>{"port", "1", "sz", path, path, path}));
}

TEST(EstimateMinutes, UnitsOf13000BytesBySpeedAndProtocol) {
  using enum TransferProtocol;
  struct Case {
    uint64_t bytes;
    TransferProtocol protocol;
    uint32_t speed;
    int64_t minutes;
  };
  const std::vector<Case> cases = {
      {13'000, kXmodemCrc, 2400, 1},       // 1.2
      {26'000, kXmodemCrc, 1200, 5},       // 2 × 1.2 × 2 = 4.8
      {12'999, kZmodem, 2400, 1},          // no whole unit: 0, so 1
      {0, kXmodemChecksum, 300, 1},        // empty
      {13'000 * 10, kZmodem, 2400, 10},    // the 1K protocols: one a unit
      {13'000 * 10, kXmodem1K, 1200, 20},  //
      {13'000 * 10, kYmodem, 300, 40},     // four times at 300, as the table has it
      {13'000 * 10, kXmodemChecksum, 300, 48},
      {13'000 * 5, kXmodemChecksum, 9600, 2},  // 6 ÷ 4 = 1.5: halves go up
      {13'000 * 5, kZmodem, 9600, 1},          // 1.25
      {13'000 * 2, kZmodem, 9600, 1},          // 0.5 up to 1
      {13'000 * 7, kZmodem, 9600, 2},          // 1.75
      {13'000 * 9, kZmodem, 14'400, 2},        // other speeds by 2400 ÷ speed: 1.5
      {13'000, kZmodem, 110, 22},              // 21.8
      {13'000 * 16, kZmodem, 19'200, 2},       //
      {13'000 * 16, kZmodem, 38'400, 1},       // 1
      {13'000 * 3, kZmodem, 0, 3},             // no speed: taken as 2400
      {13'000 * 100, kXmodemCrc, 4800, 60},    //
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.bytes) + " bytes at " + std::to_string(k.speed));
    EXPECT_EQ(EstimateMinutes(k.bytes, k.protocol, k.speed), k.minutes);
  }
}

}  // namespace
