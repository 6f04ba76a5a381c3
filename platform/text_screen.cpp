#include "platform/text_screen.h"

namespace platform {

TextScreen::TextScreen() { Clear(); }

void TextScreen::PutChar(uint8_t character) {
  std::lock_guard lock(mutex_);
  PutCharLocked(character);
}

void TextScreen::PutText(std::string_view text) {
  std::lock_guard lock(mutex_);
  for (char c : text) PutCharLocked(static_cast<uint8_t>(c));
}

void TextScreen::Clear() {
  std::lock_guard lock(mutex_);
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) SetCellLocked(c, r, Cell{});
  column_ = 1;
  row_ = 1;
}

void TextScreen::SetCellLocked(int column, int row, Cell cell) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  const size_t i = static_cast<size_t>((row - 1) * kColumns + (column - 1));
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
  return cells_[static_cast<size_t>((row - 1) * kColumns + (column - 1))];
}

std::string TextScreen::RowText(int row) const {
  std::lock_guard lock(mutex_);
  std::string out;
  if (row < 1 || row > kRows) return out;
  for (int c = 1; c <= kColumns; ++c)
    out.push_back(static_cast<char>(cells_[static_cast<size_t>((row - 1) * kColumns + c - 1)].character));
  while (!out.empty() && out.back() == ' ') out.pop_back();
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

void TextScreen::ScrollLocked() {
  for (int r = 1; r < kRows; ++r)
    for (int c = 1; c <= kColumns; ++c)
      SetCellLocked(c, r, cells_[static_cast<size_t>(r * kColumns + c - 1)]);
  for (int c = 1; c <= kColumns; ++c) SetCellLocked(c, kRows, Cell{' ', attribute_});
}

void TextScreen::PlainCharLocked(uint8_t c) {
  switch (c) {
    case 7:
      ++bells_;
      return;
    case 8:
      if (column_ > 1) --column_;
      return;
    case 10:
      if (++row_ > kRows) {
        row_ = kRows;
        ScrollLocked();
      }
      return;
    case 13:
      column_ = 1;
      return;
    default:
      break;
  }
  SetCellLocked(column_, row_, Cell{c, attribute_});
  if (++column_ > kColumns) {
    column_ = 1;
    if (++row_ > kRows) {
      row_ = kRows;
      ScrollLocked();
    }
  }
}

// The ANSI interpreter is a stand-in until the console driver lands: plain
// characters only.
void TextScreen::PutCharLocked(uint8_t c) { PlainCharLocked(c); }

}  // namespace platform
