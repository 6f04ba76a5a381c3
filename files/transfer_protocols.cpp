/*
 * Turns a chosen protocol into what a transfer needs: its menu row, DSZ.COM's argument words and
 * an estimate in minutes. Results come from constant tables and the arguments, with no state kept
 * between calls. The protocol value links the tables: the row found for a menu key carries it, and
 * it then selects the tail and the number of file places.
 */
#include "files/transfer_protocols.h"

#include "core/text.h"

namespace {

constexpr ProtocolChoice kProtocols[] = {
    {'X', TransferProtocol::kXmodemChecksum, "XMODEM CHK", 1},
    {'C', TransferProtocol::kXmodemCrc, "XMODEM CRC", 1},
    {'K', TransferProtocol::kXmodem1K, "XMODEM 1K", 1},
    {'Y', TransferProtocol::kYmodem, "YMODEM", 3},
    {'Z', TransferProtocol::kZmodem, "ZMODEM", 3},
};

// The words of a tail: the program and its options.
struct Tail {
  TransferDirection direction;
  TransferProtocol protocol;
  std::vector<std::string_view> words;
};

// Each pair of direction and protocol must stand here once: DszArguments appends the words of
// every matching row, so a duplicate would add its words as well.
const Tail kTails[] = {
    {TransferDirection::kUpload, TransferProtocol::kXmodemChecksum, {"rx"}},
    {TransferDirection::kUpload, TransferProtocol::kXmodemCrc, {"rc"}},
    {TransferDirection::kUpload, TransferProtocol::kXmodem1K, {"rc"}},
    {TransferDirection::kUpload, TransferProtocol::kYmodem, {"rb", "-k"}},
    {TransferDirection::kUpload, TransferProtocol::kZmodem, {"rz"}},
    {TransferDirection::kDownload, TransferProtocol::kXmodemChecksum, {"sx"}},
    {TransferDirection::kDownload, TransferProtocol::kXmodemCrc, {"sx"}},
    {TransferDirection::kDownload, TransferProtocol::kXmodem1K, {"sx", "-k"}},
    {TransferDirection::kDownload, TransferProtocol::kYmodem, {"sb", "-k"}},
    {TransferDirection::kDownload, TransferProtocol::kZmodem, {"sz"}},
};

constexpr uint64_t kUnitBytes = 13000;
constexpr uint64_t kReferenceSpeed = 2400;

// The minutes at a speed as a fraction of those at 2400 bit/s.
struct SpeedFactor {
  uint32_t speed;
  uint64_t times;
  uint64_t over;
};
// Only the 300 row departs from 2400 ÷ speed, which would give 8 instead of 4; the table is
// searched first, so its figure wins.
constexpr SpeedFactor kSpeedFactors[] = {
    {300, 4, 1},
    {1200, 2, 1},
    {2400, 1, 1},
    {9600, 1, 4},
};

// The table's factor, or 2400 ÷ speed for a speed it does not hold.
SpeedFactor FactorOf(uint32_t speed) {
  for (const SpeedFactor& f : kSpeedFactors)
    if (f.speed == speed) return f;
  // Speed 0 is divided by 2400 instead of by zero, which gives a factor of 1.
  return {speed, kReferenceSpeed, speed == 0 ? kReferenceSpeed : speed};
}

}  // namespace

std::optional<ProtocolChoice> ProtocolOfKey(char key) {
  for (const ProtocolChoice& row : kProtocols)
    if (row.key == key) return row;
  return std::nullopt;
}

std::optional<ProtocolChoice> ProtocolRow(TransferProtocol protocol) {
  for (const ProtocolChoice& row : kProtocols)
    if (row.protocol == protocol) return row;
  return std::nullopt;
}

std::vector<std::string> DszArguments(TransferDirection direction, TransferProtocol protocol,
                                      int port, const TransferFiles& files) {
  std::vector<std::string> words = {"port", DecimalCut(port, 1)};
  for (const Tail& tail : kTails) {
    if (tail.direction != direction || tail.protocol != protocol) continue;
    words.insert(words.end(), tail.words.begin(), tail.words.end());
  }
  const std::optional<ProtocolChoice> row = ProtocolRow(protocol);
  // kNone has neither tail nor row, so its result is the port words alone.
  const size_t places = row ? static_cast<size_t>(row->files) : 0;
  words.insert(words.end(), files.begin(), files.begin() + static_cast<long>(places));
  return words;
}

int64_t EstimateMinutes(uint64_t size_bytes, TransferProtocol protocol, uint32_t connect_speed) {
  const uint64_t units = size_bytes / kUnitBytes;
  const bool small_blocks =
      protocol == TransferProtocol::kXmodemChecksum || protocol == TransferProtocol::kXmodemCrc;
  // In tenths of a minute at 2400 bit/s, so 1.2 stays exact.
  const uint64_t tenths = units * (small_blocks ? 12 : 10);
  const SpeedFactor factor = FactorOf(connect_speed);
  // tenths × times ÷ (over × 10), halves up.
  const uint64_t over = factor.over * 10;
  // Doubling both sides and adding over rounds halves up in whole numbers. 78,000 bytes with
  // ZMODEM at 9600 make 6 units, 60 tenths and over 40: (120 + 40) ÷ 80 = 2, for 1.5 minutes.
  const uint64_t minutes = (2 * tenths * factor.times + over) / (2 * over);
  // A file under 13,000 bytes has no whole unit and would otherwise take 0 minutes.
  return minutes < 1 ? 1 : static_cast<int64_t>(minutes);
}
