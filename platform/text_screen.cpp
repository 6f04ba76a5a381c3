#include "platform/text_screen.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

int Index(int column, int row) {
  return (row - 1) * TextScreen::kColumns + (column - 1);
}

// A count parameter: missing or 0 means 1.
int Count(const std::vector<int>& params, size_t i) {
  const int n = i < params.size() ? params[i] : 0;
  return n == 0 ? 1 : n;
}

}  // namespace

const TextScreen::SequenceAction TextScreen::kSequenceActions[] = {
    {'A', &TextScreen::CursorUp},        {'B', &TextScreen::CursorDown},
    {'C', &TextScreen::CursorForward},   {'D', &TextScreen::CursorBack},
    {'H', &TextScreen::CursorPosition},  {'f', &TextScreen::CursorPosition},
    {'J', &TextScreen::EraseDisplay},    {'K', &TextScreen::EraseLine},
    {'m', &TextScreen::SelectRendition}, {'s', &TextScreen::SaveCursor},
    {'u', &TextScreen::RestoreCursor},
};

TextScreen::TextScreen() {
  Clear();
}

void TextScreen::PutChar(uint8_t character) {
  std::lock_guard lock(mutex_);
  PutCharLocked(character);
}

void TextScreen::PutText(std::span<const uint8_t> text) {
  std::lock_guard lock(mutex_);
  for (uint8_t c : text)
    PutCharLocked(c);
}

void TextScreen::PutText(std::string_view text) {
  PutText(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void TextScreen::Clear() {
  std::lock_guard lock(mutex_);
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c)
      SetCellLocked(c, r, Cell{});
  column_ = 1;
  row_ = 1;
}

void TextScreen::SetCellLocked(int column, int row, Cell cell) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  const size_t i = static_cast<size_t>(Index(column, row));
  if (cells_[i] == cell) return;
  cells_[i] = cell;
  dirty_[i] = true;
  ++generation_;
}

void TextScreen::WriteCell(int column, int row, uint8_t character, uint8_t attribute) {
  std::lock_guard lock(mutex_);
  SetCellLocked(column, row, Cell{character, attribute});
}

Cell TextScreen::ReadCell(int column, int row) const {
  std::lock_guard lock(mutex_);
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return Cell{};
  return cells_[static_cast<size_t>(Index(column, row))];
}

std::string TextScreen::RowText(int row) const {
  std::lock_guard lock(mutex_);
  std::string out;
  if (row < 1 || row > kRows) return out;
  for (int c = 1; c <= kColumns; ++c)
    out.push_back(static_cast<char>(cells_[static_cast<size_t>(Index(c, row))].character));
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

int TextScreen::CursorColumn() const {
  std::lock_guard lock(mutex_);
  return column_;
}

int TextScreen::CursorRow() const {
  std::lock_guard lock(mutex_);
  return row_;
}

uint8_t TextScreen::CurrentAttribute() const {
  std::lock_guard lock(mutex_);
  return attribute_;
}

uint64_t TextScreen::Bells() const {
  std::lock_guard lock(mutex_);
  return bells_;
}

uint64_t TextScreen::Scrolls() const {
  std::lock_guard lock(mutex_);
  return scrolls_;
}

uint64_t TextScreen::Generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

void TextScreen::TakeChanges(std::array<Cell, kColumns * kRows>& cells, DirtyMap& dirty) {
  std::lock_guard lock(mutex_);
  cells = cells_;
  dirty = dirty_;
  dirty_.fill(false);
}

// The rows move up one; the new bottom row is blank in the current colour, as
// the BIOS scroll fills it.
// A screen of text scrolls at every line, so this compares the cells as whole
// 16-bit words, in a loop without branches the compiler makes into vector
// code: each cell takes the one below it, and is marked and counted as a
// change only when it differs, as SetCellLocked would.
void TextScreen::ScrollLocked() {
  static_assert(sizeof(Cell) == sizeof(uint16_t));
  constexpr size_t kMoved = static_cast<size_t>(kColumns) * (kRows - 1);
  // Local copies: the compiler knows they overlap nothing it writes.
  std::array<uint16_t, kColumns * kRows> words;
  std::memcpy(words.data(), cells_.data(), sizeof words);
  std::array<uint8_t, kColumns * kRows> marks;
  std::memcpy(marks.data(), dirty_.data(), sizeof marks);
  unsigned changes = 0;
  for (size_t i = 0; i < kMoved; ++i) {
    const uint8_t changed = words[i] != words[i + kColumns];
    marks[i] |= changed;
    changes += changed;
  }
  std::memcpy(dirty_.data(), marks.data(), sizeof marks);
  std::memmove(cells_.data(), cells_.data() + kColumns, kMoved * sizeof(Cell));
  generation_ += changes;
  for (int c = 1; c <= kColumns; ++c)
    SetCellLocked(c, kRows, Cell{' ', attribute_});
  ++scrolls_;
}

void TextScreen::LineFeedLocked() {
  if (++row_ > kRows) {
    row_ = kRows;
    ScrollLocked();
  }
}

// A character into the cell under the cursor; the cursor moves on, to the next
// line after column 80.
void TextScreen::GlyphLocked(uint8_t c) {
  SetCellLocked(column_, row_, Cell{c, attribute_});
  if (++column_ > kColumns) {
    column_ = 1;
    LineFeedLocked();
  }
}

// Blanks the cells from one index to another (both included) in the current
// colour.
void TextScreen::BlankLocked(int from_index, int to_index) {
  for (int i = from_index; i <= to_index; ++i)
    SetCellLocked(i % kColumns + 1, i / kColumns + 1, Cell{' ', attribute_});
}

void TextScreen::PlainCharLocked(uint8_t c) {
  switch (c) {
    case 7:
      ++bells_;
      return;
    case 8:
      if (column_ > 1) --column_;
      return;
    case 9:
      // DOS expands a tab into blanks up to the next multiple-of-8 column.
      do {
        GlyphLocked(' ');
      } while ((column_ - 1) % 8 != 0);
      return;
    case 10:
      LineFeedLocked();
      return;
    case 13:
      column_ = 1;
      return;
    default:
      // Every other byte, control characters included, is shown as its glyph.
      GlyphLocked(c);
      return;
  }
}

void TextScreen::PutCharLocked(uint8_t c) {
  switch (reader_.Take(c)) {
    case AnsiDriverReader::Event::kText:
      PlainCharLocked(c);
      return;
    case AnsiDriverReader::Event::kSequence:
      FinishSequenceLocked(reader_.FinalByte());
      return;
    case AnsiDriverReader::Event::kNone:
      return;
  }
}

void TextScreen::FinishSequenceLocked(char final_byte) {
  for (const SequenceAction& action : kSequenceActions) {
    if (action.final_byte == final_byte) {
      (this->*action.act)(ParseAnsiParams(reader_.Params()));
      return;
    }
  }
}

void TextScreen::UpdateAttributeLocked() {
  uint8_t fg = rendition_.foreground;
  uint8_t bg = rendition_.background;
  if (rendition_.reverse) std::swap(fg, bg);
  if (rendition_.concealed) fg = bg;
  attribute_ = static_cast<uint8_t>(fg | (rendition_.bold ? 0x08 : 0) | bg << 4 |
                                    (rendition_.blink ? 0x80 : 0));
}

void TextScreen::CursorUp(const std::vector<int>& params) {
  row_ = std::max(1, row_ - Count(params, 0));
}

void TextScreen::CursorDown(const std::vector<int>& params) {
  row_ = std::min(kRows, row_ + Count(params, 0));
}

void TextScreen::CursorForward(const std::vector<int>& params) {
  column_ = std::min(kColumns, column_ + Count(params, 0));
}

void TextScreen::CursorBack(const std::vector<int>& params) {
  column_ = std::max(1, column_ - Count(params, 0));
}

void TextScreen::CursorPosition(const std::vector<int>& params) {
  row_ = std::min(kRows, Count(params, 0));
  column_ = std::min(kColumns, Count(params, 1));
}

// 0 (or none): cursor to the end of the screen; 1: start of the screen to the
// cursor; 2: the whole screen, and the cursor goes home as the DOS driver does.
void TextScreen::EraseDisplay(const std::vector<int>& params) {
  const int cursor = Index(column_, row_);
  switch (params[0]) {
    case 0:
      BlankLocked(cursor, kColumns * kRows - 1);
      break;
    case 1:
      BlankLocked(0, cursor);
      break;
    case 2:
      BlankLocked(0, kColumns * kRows - 1);
      column_ = 1;
      row_ = 1;
      break;
    default:
      break;
  }
}

// 0 (or none): cursor to the end of the line; 1: start of the line to the
// cursor; 2: the whole line. The cursor stays.
void TextScreen::EraseLine(const std::vector<int>& params) {
  const int start = Index(1, row_);
  const int cursor = Index(column_, row_);
  const int end = Index(kColumns, row_);
  switch (params[0]) {
    case 0:
      BlankLocked(cursor, end);
      break;
    case 1:
      BlankLocked(start, cursor);
      break;
    case 2:
      BlankLocked(start, end);
      break;
    default:
      break;
  }
}

void TextScreen::SelectRendition(const std::vector<int>& params) {
  for (int p : params) {
    if (p == 0) {
      rendition_ = Rendition{};
    } else if (p == 1) {
      rendition_.bold = true;
    } else if (p == 5) {
      rendition_.blink = true;
    } else if (p == 7) {
      rendition_.reverse = true;
    } else if (p == 8) {
      rendition_.concealed = true;
    } else if (p >= 30 && p <= 37) {
      rendition_.foreground = kAnsiToPc[p - 30];
    } else if (p >= 40 && p <= 47) {
      rendition_.background = kAnsiToPc[p - 40];
    }
  }
  UpdateAttributeLocked();
}

void TextScreen::SaveCursor(const std::vector<int>&) {
  saved_column_ = column_;
  saved_row_ = row_;
}

void TextScreen::RestoreCursor(const std::vector<int>&) {
  column_ = saved_column_;
  row_ = saved_row_;
}

}  // namespace platform
