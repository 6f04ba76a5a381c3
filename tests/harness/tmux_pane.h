// A real terminal for end-to-end tests of the console: a tmux server of the
// test's own (its own socket) with one pane of 80 columns (25 lines unless
// told otherwise) running a command. The
// pane's terminal type has 16 colours, so the colours it shows are exact.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

// One cell of a pane as tmux shows it: its glyph (UTF-8) and its colours in
// the PC's numbering: the foreground 0-15 (bright through 90-97, 38;5;n or
// bold), the background 0-7.
struct PaneCell {
  std::string glyph;
  int colour = 7;
  int background = 0;
};

// The cells of rows captured with their colour escapes. tmux writes each
// cell's change from the one before, from row to row, so the escapes are
// followed from the first row given on.
std::vector<std::vector<PaneCell>> ParseCells(const std::vector<std::string>& rows);

class TmuxPane {
 public:
  explicit TmuxPane(const std::string& command, int lines = 25);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  static bool Installed();
  // The text quoted for the shell.
  static std::string Quote(const std::string& text);

  bool ok() const { return ok_; }
  // The pane's rows as text, or with the colour escapes tmux writes.
  std::vector<std::string> Capture(bool colours = false) const;
  // The pane's rows as cells with their colours.
  std::vector<std::vector<PaneCell>> CaptureCells() const { return ParseCells(Capture(true)); }
  // tmux key names, separated by blanks ("F1 M-t Enter").
  void SendKeys(const std::string& keys) const;
  // Pastes the text into the pane as a terminal pastes: at once, each LF as
  // a CR.
  void Paste(const std::string& text) const;
  // Makes the pane this many lines high, as a sysop resizing the window does.
  void Resize(int lines) const;
  // A tmux format for the pane ("#{alternate_on}").
  std::string Format(const std::string& format) const;
  // Waits (on the wall clock, generously) until the pane's text rows satisfy
  // the condition; tests assert on what the pane then shows, never on how
  // long it took.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& condition) const;
  // Waits in the same way until a format gives this text.
  bool WaitForFormat(const std::string& format, const std::string& text) const;

 private:
  std::pair<std::string, int> Run(const std::string& arguments) const;

  std::string socket_;
  bool ok_ = false;
};

// Waits until some row of the pane holds the text (its trailing blanks
// aside: tmux gives rows without theirs).
bool PaneShows(const TmuxPane& pane, const std::string& text);
// Types at the console a key at a time, each once the one before shows after
// the prompt (a key typed while the board still writes is flushed); a key
// shows as echo when one is given (a password's '*').
bool PaneTypeShown(const TmuxPane& pane, const std::string& prompt, const std::string& text,
                   char echo = 0);

// Waits (on the wall clock, generously) until a file holds a text.
bool WaitForFileText(const std::string& path, const std::string& text);
