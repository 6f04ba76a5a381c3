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
// While the status window is up, the driver's text keeps to the rows above
// it (SetTextRows): the cursor never goes below their last row, a line feed
// there scrolls those rows alone and an erase of the display stops at their
// end, so nothing the board or a caller writes lands on the window. A cleared
// screen is the text's whole again.
//
// Cells may also be laid over the screen (the sysop's boxes while an outside
// program draws the screen): they are shown, read and drawn in place of the
// cells under them, which go on changing underneath, and when the overlay
// goes the cells under it are seen as they are by then.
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
  // Clears the screen to blanks of attribute 0x07, homes the cursor, gives
  // the text every row and takes any overlay away.
  void Clear();
  // The text keeps to rows 1 to rows (1-25); a cursor below them moves up to
  // the last.
  void SetTextRows(int rows);
  int TextRows() const;
  // A cell shown over the screen (cursor untouched, outside the screen
  // ignored), and the overlay taken away whole.
  void WriteOverlayCell(int column, int row, uint8_t character, uint8_t attribute);
  void ClearOverlay();
  // Direct cell access, cursor untouched; a cell outside the screen is ignored
  // (written) or blank (read). A read gives the overlay's cell where there is
  // one.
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

  // What an attached console is shown (console_server.h): the cells, the
  // cursor and the bell count, copied in one hold of the lock.
  struct Shown {
    std::array<Cell, kColumns * kRows> cells{};
    int cursor_column = 1;
    int cursor_row = 1;
    uint64_t bells = 0;
  };
  // The copy arms the change watch: the first change after it (a cell, the
  // cursor, a bell) signals the watch's eventfd once, so a thread that copies
  // the screen learns of changes without looking, and the writer pays one
  // write for a whole burst of output.
  void CopyShown(Shown& shown);
  // The eventfd the change watch signals; -1 for none.
  void SetChangeWatch(int event_fd);
  // Puts the cursor there (a copy of another screen; columns and rows from 1,
  // kept on the screen).
  void SetCursor(int column, int row);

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

  // The cell shown at an index: the overlay's, or the screen's.
  Cell ShownLocked(size_t index) const;
  // Every cell as shown.
  void ShownCellsLocked(std::array<Cell, kColumns * kRows>& cells) const;
  void ClearOverlayLocked();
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

  // What a change to the screen is told by: the count, the bells, the cursor.
  struct Mark {
    uint64_t generation;
    uint64_t bells;
    int column;
    int row;
    bool operator==(const Mark&) const = default;
  };
  Mark MarkLocked() const { return {generation_, bells_, column_, row_}; }
  // Signals the armed watch when the screen has changed since `before`.
  void TellWatchLocked(const Mark& before);

  mutable std::mutex mutex_;
  int watch_fd_ = -1;
  bool watch_armed_ = false;
  std::array<Cell, kColumns * kRows> cells_{};
  DirtyMap dirty_{};
  std::array<Cell, kColumns * kRows> overlay_{};
  std::array<bool, kColumns * kRows> overlaid_{};
  bool overlay_shown_ = false;
  int text_rows_ = kRows;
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
