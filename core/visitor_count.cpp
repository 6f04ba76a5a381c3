#include "core/visitor_count.h"

#include <charconv>
#include <string>

#include "core/board.h"
#include "core/text.h"
#include "platform/dos/dos_file.h"

// A count from -32,768 to -1 is one that a 16-bit counter wrote after it
// passed 32,767, and reads as the count it stands for (-32,768 is 32,768). A
// damaged file reads as 0, and the next FinishCall writes a clean number.
std::optional<uint32_t> VisitorCountOf(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  if (text.starts_with('-')) {
    const std::optional<long> wrapped = WholeNumber(text);
    if (!wrapped || *wrapped < INT16_MIN) return std::nullopt;
    return static_cast<uint16_t>(*wrapped);
  }
  uint32_t count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return count;
}

void ReadVisitorCount(Board& board) {
  const std::string path = board.Path(kVisitorFile);
  platform::DosFile file;
  if (!file.OpenIfPresent(path, platform::DosFile::Mode::kRead)) {
    platform::DosFile created;
    if (!created.Open(path, platform::DosFile::Mode::kCreate))
      platform::FileErrorStop(path, "create");
    created.Write("0");
    created.Close();
    board.VisitorCount = 0;
    return;
  }
  std::string content;
  while (std::optional<uint8_t> byte = file.ReadByte())
    content += Byte(*byte);
  file.Close();
  board.VisitorCount = VisitorCountOf(content).value_or(0);
}

void WriteVisitorCount(Board& board) {
  platform::ReplaceFileAtomically(board.Path(kVisitorFile), std::to_string(board.VisitorCount));
}
