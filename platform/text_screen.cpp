#include "platform/text_screen.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

int Index(int column, int row) {
  return (row - 1) * TextScreen::kColumns + (column - 1);
}

// The bytes the driver shows as a glyph when no sequence is being read: all
// but ESC and the control characters PlainCharLocked acts on.
constexpr std::array<bool, 256> kGlyph = [] {
  std::array<bool, 256> glyph{};
  glyph.fill(true);
  for (uint8_t c : {7, 8, 9, 10, 13, 27})
    glyph[c] = false;
  return glyph;
}();

// A count parameter: missing or 0 means 1.
int Count(const std::vector<int>& params, size_t i) {
  const int n = i < params.size() ? params[i] : 0;
  return n == 0 ? 1 : n;
}

}  // namespace

template <typename CellOf>
void TextScreen::SetCellsLocked(int from_index, int count, CellOf cell_of) {
  Cell* cells = cells_.data() + from_index;
  bool* marks = dirty_.data() + from_index;
  unsigned changes = 0;
  for (int k = 0; k < count; ++k) {
    const Cell cell = cell_of(k);
    // Without branches: a run over text much like what it replaces is common.
    const bool changed =
        (cells[k].character != cell.character) | (cells[k].attribute != cell.attribute);
    cells[k] = cell;
    marks[k] = marks[k] | changed;
    changes += changed;
  }
  generation_ += changes;
}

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

// Text goes in runs of glyphs written a row at a time; only the bytes the
// driver interprets go through it one by one.
void TextScreen::PutText(std::span<const uint8_t> text) {
  std::lock_guard lock(mutex_);
  size_t i = 0;
  while (i < text.size()) {
    if (reader_.InText() && kGlyph[text[i]]) {
      i += GlyphRunLocked(text.subspan(i));
    } else {
      PutCharLocked(text[i++]);
    }
  }
}

void TextScreen::PutText(std::string_view text) {
  PutText(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void TextScreen::Clear() {
  std::lock_guard lock(mutex_);
  SetCellsLocked(0, kColumns * kRows, [](int) { return Cell{}; });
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

namespace {

using U16x8 = uint16_t __attribute__((vector_size(16)));
using U8x16 = uint8_t __attribute__((vector_size(16)));

// Marks the cells that differ from the cell a row below (the one a scroll
// moves into their place) and returns how many do: 16 cells a step, compared
// as 16-bit words in vector registers; the loads and stores go through memcpy,
// so the cells and marks keep their own types.
unsigned MarkScrollChanges(const Cell* cells, bool* marks) {
  static_assert(sizeof(Cell) == sizeof(uint16_t) && sizeof(bool) == 1);
  constexpr int kColumns = TextScreen::kColumns;
  constexpr int kMoved = kColumns * (TextScreen::kRows - 1);
  static_assert(kMoved % 16 == 0);
  U8x16 counts{};  // per lane at most kMoved / 16, well under 256
  for (int i = 0; i < kMoved; i += 16) {
    U16x8 now_low;
    U16x8 now_high;
    U16x8 next_low;
    U16x8 next_high;
    std::memcpy(&now_low, cells + i, sizeof now_low);
    std::memcpy(&now_high, cells + i + 8, sizeof now_high);
    std::memcpy(&next_low, cells + i + kColumns, sizeof next_low);
    std::memcpy(&next_high, cells + i + kColumns + 8, sizeof next_high);
    const U16x8 low = static_cast<U16x8>(now_low != next_low);
    const U16x8 high = static_cast<U16x8>(now_high != next_high);
    // Each word is all ones or zero: one byte of each makes the 16 flags.
    const U8x16 changed = __builtin_shufflevector(reinterpret_cast<const U8x16&>(low),
                                                  reinterpret_cast<const U8x16&>(high), 0, 2, 4, 6,
                                                  8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30) &
                          1;
    U8x16 marked;
    std::memcpy(&marked, marks + i, sizeof marked);
    marked |= changed;
    std::memcpy(marks + i, &marked, sizeof marked);
    counts += changed;
  }
  unsigned changes = 0;
  for (int lane = 0; lane < 16; ++lane)
    changes += counts[lane];
  return changes;
}

}  // namespace

// The rows move up one; the new bottom row is blank in the current colour, as
// the BIOS scroll fills it. A screen of text scrolls at every line: each cell
// is marked and counted as a change only where it differs, as SetCellLocked
// would, in one pass of vector compares.
void TextScreen::ScrollLocked() {
  generation_ += MarkScrollChanges(cells_.data(), dirty_.data());
  std::memmove(cells_.data(), cells_.data() + kColumns, (kRows - 1) * kColumns * sizeof(Cell));
  const Cell blank{' ', attribute_};
  SetCellsLocked(Index(1, kRows), kColumns, [blank](int) { return blank; });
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

// A run of glyphs at the head of the text, as far as the end of the cursor's
// row, written as GlyphLocked would write them one by one; returns how many.
size_t TextScreen::GlyphRunLocked(std::span<const uint8_t> text) {
  const size_t room = static_cast<size_t>(kColumns - column_ + 1);
  const size_t limit = std::min(text.size(), room);
  size_t n = 0;
  while (n < limit && kGlyph[text[n]])
    ++n;
  const uint8_t attribute = attribute_;
  const uint8_t* glyphs = text.data();
  SetCellsLocked(Index(column_, row_), static_cast<int>(n), [glyphs, attribute](int k) {
    return Cell{glyphs[k], attribute};
  });
  column_ += static_cast<int>(n);
  if (column_ > kColumns) {
    column_ = 1;
    LineFeedLocked();
  }
  return n;
}

// Blanks the cells from one index to another (both included) in the current
// colour.
void TextScreen::BlankLocked(int from_index, int to_index) {
  const Cell blank{' ', attribute_};
  SetCellsLocked(from_index, to_index - from_index + 1, [blank](int) { return blank; });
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
