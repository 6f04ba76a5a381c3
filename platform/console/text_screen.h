// The PC's 80 x 25 text screen: a buffer of character and attribute cells, the
// "video memory" the status window and the pop-up boxes write into and read
// back from. Characters written through PutChar (the DOS character output)
// pass an interpreter that behaves as the DOS ANSI console driver does, so the
// sysop sees the caller's colours; nothing written here ever reaches the real
// terminal except as cells drawn by the console terminal.
//
// The interpreter reads the bytes as the driver does (ansi_driver.h) and
// dispatches the control sequences on their final byte by a table. What the
// driver does not know is read to its end and dropped; above all a key
// redefinition (ESC [ ... p, quoted strings included) never changes anything.
//
// Attribute bytes are the PC's: bits 0-2 foreground, bit 3 bright, bits 4-6
// background, bit 7 blink. Columns and rows count from 1, as the board's
// drawing operations do. The screen is read by the console terminal and by
// tests on other threads, so every operation takes the lock.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/ansi_driver.h"

namespace platform {

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

class TextScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  TextScreen();

  // One character through the console driver (LocalPutChar).
  void PutChar(uint8_t character);
  // A run of characters, as PutChar would take them one by one, in one hold
  // of the lock: readers on other threads see the run whole or not begun.
  void PutText(std::span<const uint8_t> text);
  void PutText(std::string_view text);
  // Clears the screen to blanks of attribute 0x07 and homes the cursor.
  void Clear();
  // Direct cell access, cursor untouched; a cell outside the screen is ignored
  // (written) or blank (read).
  void WriteCell(int column, int row, uint8_t character, uint8_t attribute);
  Cell ReadCell(int column, int row) const;
  // A row's characters, trailing blanks removed (tests compare rows as text).
  std::string RowText(int row) const;
  int CursorColumn() const;
  int CursorRow() const;
  uint8_t CurrentAttribute() const;
  // How many bells (byte 7) were written.
  uint64_t Bells() const;
  // How many times the text scrolled up a line at the bottom row.
  uint64_t Scrolls() const;

  // Change tracking for the console terminal: a counter raised by every change
  // and a per-cell mark, taken and cleared in one step.
  uint64_t Generation() const;
  using DirtyMap = std::array<bool, kColumns * kRows>;
  // Copies the cells and the change marks out, clearing the marks.
  void TakeChanges(std::array<Cell, kColumns * kRows>& cells, DirtyMap& dirty);

 private:
  // The graphic rendition the driver keeps; the attribute is made from it.
  struct Rendition {
    uint8_t foreground = 7;  // PC colour numbers 0-7
    uint8_t background = 0;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool concealed = false;
  };
  struct SequenceAction {
    char final_byte;
    void (TextScreen::*act)(const std::vector<int>& params);
  };
  static const SequenceAction kSequenceActions[];

  void PutCharLocked(uint8_t c);
  void PlainCharLocked(uint8_t c);
  void GlyphLocked(uint8_t c);
  void LineFeedLocked();
  void ScrollLocked();
  void SetCellLocked(int column, int row, Cell cell);
  size_t GlyphRunLocked(std::span<const uint8_t> text);
  void BlankLocked(int from_index, int to_index);
  void FinishSequenceLocked(char final_byte);
  void UpdateAttributeLocked();

  void CursorUp(const std::vector<int>& params);
  void CursorDown(const std::vector<int>& params);
  void CursorForward(const std::vector<int>& params);
  void CursorBack(const std::vector<int>& params);
  void CursorPosition(const std::vector<int>& params);
  void EraseDisplay(const std::vector<int>& params);
  void EraseLine(const std::vector<int>& params);
  void SelectRendition(const std::vector<int>& params);
  void SaveCursor(const std::vector<int>& params);
  void RestoreCursor(const std::vector<int>& params);

  mutable std::mutex mutex_;
  std::array<Cell, kColumns * kRows> cells_{};
  DirtyMap dirty_{};
  uint64_t generation_ = 0;
  uint64_t bells_ = 0;
  uint64_t scrolls_ = 0;
  int column_ = 1;
  int row_ = 1;
  uint8_t attribute_ = 0x07;
  Rendition rendition_;
  AnsiDriverReader reader_;
  int saved_column_ = 1;
  int saved_row_ = 1;
};

}  // namespace platform
