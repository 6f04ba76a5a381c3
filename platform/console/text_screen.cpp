#include "platform/console/text_screen.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/pc/wake_event.h"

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

using U16x8 = uint16_t __attribute__((vector_size(16)));
using U8x16 = uint8_t __attribute__((vector_size(16)));
constexpr uint8_t kBlank = ' ';

// 16 flags, 1 where a cell of the 16 in (low, high) differs from its place in
// (other_low, other_high): the cells are compared as 16-bit words, and as
// each word compared is all ones or zero, one byte of each makes the flag.
U8x16 ChangedCells(U16x8 low, U16x8 high, U16x8 other_low, U16x8 other_high) {
  const U16x8 low_differs = static_cast<U16x8>(low != other_low);
  const U16x8 high_differs = static_cast<U16x8>(high != other_high);
  return __builtin_shufflevector(reinterpret_cast<const U8x16&>(low_differs),
                                 reinterpret_cast<const U8x16&>(high_differs), 0, 2, 4, 6, 8, 10,
                                 12, 14, 16, 18, 20, 22, 24, 26, 28, 30) &
         1;
}

// Adds the flags to 16 marks; the loads and stores go through memcpy, so the
// cells and marks keep their own types.
void Mark(bool* marks, U8x16 changed) {
  static_assert(sizeof(bool) == 1);
  U8x16 marked;
  std::memcpy(&marked, marks, sizeof marked);
  marked |= changed;
  std::memcpy(marks, &marked, sizeof marked);
}

unsigned SumOfLanes(U8x16 counts) {
  unsigned sum = 0;
  for (int lane = 0; lane < 16; ++lane)
    sum += counts[lane];
  return sum;
}

// Marks the cells of the first rows - 1 rows that differ from the cell a row
// below (the one a scroll moves into their place) and returns how many do, 16
// cells a step.
unsigned MarkScrollChanges(const Cell* cells, bool* marks, int rows) {
  static_assert(sizeof(Cell) == sizeof(uint16_t));
  constexpr int kColumns = TextScreen::kColumns;
  static_assert(kColumns % 16 == 0);
  const int moved = kColumns * (rows - 1);
  U8x16 counts{};  // per lane at most 24 x 80 / 16, well under 256
  for (int i = 0; i < moved; i += 16) {
    U16x8 now_low;
    U16x8 now_high;
    U16x8 next_low;
    U16x8 next_high;
    std::memcpy(&now_low, cells + i, sizeof now_low);
    std::memcpy(&now_high, cells + i + 8, sizeof now_high);
    std::memcpy(&next_low, cells + i + kColumns, sizeof next_low);
    std::memcpy(&next_high, cells + i + kColumns + 8, sizeof next_high);
    const U8x16 changed = ChangedCells(now_low, now_high, next_low, next_high);
    Mark(marks + i, changed);
    counts += changed;
  }
  return SumOfLanes(counts);
}

// Writes `count` cells of one attribute: the characters of a run, or one
// character in all (kOneCharacter). Marks the cells that change and returns
// how many do, 16 cells a step and the rest one by one.
template <bool kOneCharacter>
unsigned WriteCells(Cell* cells, bool* marks, int count, const uint8_t* characters,
                    uint8_t attribute) {
  static_assert(std::is_trivially_copyable_v<Cell>);
  static_assert(TextScreen::kColumns * TextScreen::kRows / 16 < 256);
  const U8x16 attributes = U8x16{} + attribute;
  U8x16 glyphs = U8x16{} + characters[0];
  U8x16 counts{};  // per lane at most count / 16, under 256 on this screen
  int k = 0;
  for (; k + 16 <= count; k += 16) {
    if constexpr (!kOneCharacter) std::memcpy(&glyphs, characters + k, sizeof glyphs);
    // The cells' bytes: character then attribute, as Cell lays them out.
    const U8x16 low_bytes = __builtin_shufflevector(glyphs, attributes, 0, 16, 1, 17, 2, 18, 3, 19,
                                                    4, 20, 5, 21, 6, 22, 7, 23);
    const U8x16 high_bytes = __builtin_shufflevector(glyphs, attributes, 8, 24, 9, 25, 10, 26, 11,
                                                     27, 12, 28, 13, 29, 14, 30, 15, 31);
    U16x8 low;
    U16x8 high;
    std::memcpy(&low, &low_bytes, sizeof low);
    std::memcpy(&high, &high_bytes, sizeof high);
    U16x8 old_low;
    U16x8 old_high;
    std::memcpy(&old_low, cells + k, sizeof old_low);
    std::memcpy(&old_high, cells + k + 8, sizeof old_high);
    const U8x16 changed = ChangedCells(low, high, old_low, old_high);
    // Cell is trivially copyable: its bytes may be written whole.
    std::memcpy(static_cast<void*>(cells + k), &low, sizeof low);
    std::memcpy(static_cast<void*>(cells + k + 8), &high, sizeof high);
    Mark(marks + k, changed);
    counts += changed;
  }
  unsigned changes = SumOfLanes(counts);
  for (; k < count; ++k) {
    const Cell cell{characters[kOneCharacter ? 0 : k], attribute};
    const bool changed = !(cells[k] == cell);
    cells[k] = cell;
    marks[k] = marks[k] || changed;
    changes += changed;
  }
  return changes;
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
  const Mark before = MarkLocked();
  PutCharLocked(character);
  TellWatchLocked(before);
}

// Text goes in runs of glyphs written a row at a time; only the bytes the
// driver interprets go through it one by one.
void TextScreen::PutText(std::span<const uint8_t> text) {
  std::lock_guard lock(mutex_);
  const Mark before = MarkLocked();
  size_t i = 0;
  while (i < text.size()) {
    if (reader_.InText() && kGlyph[text[i]]) {
      i += GlyphRunLocked(text.subspan(i));
    } else {
      PutCharLocked(text[i++]);
    }
  }
  TellWatchLocked(before);
}

void TextScreen::PutText(std::string_view text) {
  PutText(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void TextScreen::Clear() {
  std::lock_guard lock(mutex_);
  const Mark before = MarkLocked();
  ClearOverlayLocked();
  generation_ +=
      WriteCells<true>(cells_.data(), dirty_.data(), kColumns * kRows, &kBlank, Cell{}.attribute);
  column_ = 1;
  row_ = 1;
  text_rows_ = kRows;
  TellWatchLocked(before);
}

void TextScreen::SetTextRows(int rows) {
  std::lock_guard lock(mutex_);
  const Mark before = MarkLocked();
  text_rows_ = std::clamp(rows, 1, kRows);
  row_ = std::min(row_, text_rows_);
  TellWatchLocked(before);
}

int TextScreen::TextRows() const {
  std::lock_guard lock(mutex_);
  return text_rows_;
}

Cell TextScreen::ShownLocked(size_t index) const {
  return overlaid_[index] ? overlay_[index] : cells_[index];
}

void TextScreen::WriteOverlayCell(int column, int row, uint8_t character, uint8_t attribute) {
  std::lock_guard lock(mutex_);
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  const size_t i = static_cast<size_t>(Index(column, row));
  const Cell cell{character, attribute};
  const Mark before = MarkLocked();
  const bool changed = !(ShownLocked(i) == cell);
  overlay_[i] = cell;
  overlaid_[i] = true;
  overlay_shown_ = true;
  if (!changed) return;
  dirty_[i] = true;
  ++generation_;
  TellWatchLocked(before);
}

void TextScreen::ClearOverlay() {
  std::lock_guard lock(mutex_);
  const Mark before = MarkLocked();
  ClearOverlayLocked();
  TellWatchLocked(before);
}

// Each cell the overlay covered shows the screen's again, a change where the
// two differ.
void TextScreen::ClearOverlayLocked() {
  if (!overlay_shown_) return;
  for (size_t i = 0; i < overlaid_.size(); ++i) {
    if (!overlaid_[i]) continue;
    overlaid_[i] = false;
    if (overlay_[i] == cells_[i]) continue;
    dirty_[i] = true;
    ++generation_;
  }
  overlay_shown_ = false;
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
  const Mark before = MarkLocked();
  SetCellLocked(column, row, Cell{character, attribute});
  TellWatchLocked(before);
}

void TextScreen::SetCursor(int column, int row) {
  std::lock_guard lock(mutex_);
  const Mark before = MarkLocked();
  column_ = std::clamp(column, 1, kColumns);
  row_ = std::clamp(row, 1, kRows);
  TellWatchLocked(before);
}

void TextScreen::TellWatchLocked(const Mark& before) {
  if (!watch_armed_ || MarkLocked() == before) return;
  watch_armed_ = false;
  SignalWake(watch_fd_);
}

void TextScreen::CopyShown(Shown& shown) {
  std::lock_guard lock(mutex_);
  ShownCellsLocked(shown.cells);
  shown.cursor_column = column_;
  shown.cursor_row = row_;
  shown.bells = bells_;
  watch_armed_ = watch_fd_ >= 0;
}

void TextScreen::SetChangeWatch(int event_fd) {
  std::lock_guard lock(mutex_);
  watch_fd_ = event_fd;
  watch_armed_ = false;
}

Cell TextScreen::ReadCell(int column, int row) const {
  std::lock_guard lock(mutex_);
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return Cell{};
  return ShownLocked(static_cast<size_t>(Index(column, row)));
}

std::string TextScreen::RowText(int row) const {
  std::lock_guard lock(mutex_);
  std::string out;
  if (row < 1 || row > kRows) return out;
  for (int c = 1; c <= kColumns; ++c)
    out.push_back(static_cast<char>(ShownLocked(static_cast<size_t>(Index(c, row))).character));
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

void TextScreen::ShownCellsLocked(std::array<Cell, kColumns * kRows>& cells) const {
  cells = cells_;
  if (!overlay_shown_) return;
  for (size_t i = 0; i < overlaid_.size(); ++i)
    if (overlaid_[i]) cells[i] = overlay_[i];
}

void TextScreen::TakeChanges(std::array<Cell, kColumns * kRows>& cells, DirtyMap& dirty) {
  std::lock_guard lock(mutex_);
  ShownCellsLocked(cells);
  dirty = dirty_;
  dirty_.fill(false);
}

// The text's rows move up one; their new bottom row is blank in the current
// colour, as the BIOS scroll fills it. A screen of text scrolls at every line:
// each cell is marked and counted as a change only where it differs, as
// SetCellLocked would, in one pass of vector compares.
void TextScreen::ScrollLocked() {
  generation_ += MarkScrollChanges(cells_.data(), dirty_.data(), text_rows_);
  std::memmove(cells_.data(), cells_.data() + kColumns,
               static_cast<size_t>(text_rows_ - 1) * kColumns * sizeof(Cell));
  const int bottom = Index(1, text_rows_);
  generation_ += WriteCells<true>(cells_.data() + bottom, dirty_.data() + bottom, kColumns, &kBlank,
                                  attribute_);
  ++scrolls_;
}

void TextScreen::LineFeedLocked() {
  if (++row_ > text_rows_) {
    row_ = text_rows_;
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
  const int at = Index(column_, row_);
  generation_ += WriteCells<false>(cells_.data() + at, dirty_.data() + at, static_cast<int>(n),
                                   text.data(), attribute_);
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
  generation_ += WriteCells<true>(cells_.data() + from_index, dirty_.data() + from_index,
                                  to_index - from_index + 1, &kBlank, attribute_);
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
  row_ = std::min(text_rows_, row_ + Count(params, 0));
}

void TextScreen::CursorForward(const std::vector<int>& params) {
  column_ = std::min(kColumns, column_ + Count(params, 0));
}

void TextScreen::CursorBack(const std::vector<int>& params) {
  column_ = std::max(1, column_ - Count(params, 0));
}

void TextScreen::CursorPosition(const std::vector<int>& params) {
  row_ = std::min(text_rows_, Count(params, 0));
  column_ = std::min(kColumns, Count(params, 1));
}

// 0 (or none): cursor to the end of the text's rows; 1: start of the screen
// to the cursor; 2: the text's rows, and the cursor goes home as the DOS
// driver does.
void TextScreen::EraseDisplay(const std::vector<int>& params) {
  const int cursor = Index(column_, row_);
  const int text_end = Index(kColumns, text_rows_);
  switch (params[0]) {
    case 0:
      BlankLocked(cursor, text_end);
      break;
    case 1:
      BlankLocked(0, cursor);
      break;
    case 2:
      BlankLocked(0, text_end);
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
  row_ = std::min(saved_row_, text_rows_);
}

}  // namespace platform
