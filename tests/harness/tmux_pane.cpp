/*
 * Drives tmux through its command line: Run builds each shell command for the pane's own server,
 * and the other methods send keys or read the screen through it. Waiting is done by polling, with
 * a fresh capture, format or file read every 20 ms for up to 30 seconds. ParseCells turns rows
 * captured with escapes into glyphs and colours, carrying one colour state through all rows.
 * PaneShows and PaneTypeShown build on WaitFor, so a key is sent only after the one before has
 * been looked for on the screen.
 */
#include "tests/harness/tmux_pane.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/harness/shell_command.h"

namespace {

constexpr auto kPatience = std::chrono::seconds(30);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// Numbers the panes of this process; with the process id it gives each pane a socket name, and so
// a server, of its own.
int g_panes = 0;

// ANSI colour numbers in the PC's order.
constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The colour state between escapes. Bright comes from the colour code and bold from its own, so
// ending one leaves the other.
struct Sgr {
  int foreground = 7;  // ANSI 0-7
  bool bright = false;
  bool bold = false;
  int background = 0;  // ANSI 0-7
};

// Applies one escape's parameters in order; codes not listed here change nothing. For 1;38;5;12
// bold is set, then the foreground becomes 12 % 8 = 4 and bright.
void ApplySgr(const std::vector<int>& params, Sgr& sgr) {
  for (size_t k = 0; k < params.size(); ++k) {
    const int p = params[k];
    if (p == 0) {
      sgr = Sgr{};
    } else if (p == 1) {
      sgr.bold = true;
    } else if (p == 22) {
      sgr.bold = false;
    } else if (p >= 30 && p <= 37) {
      sgr.foreground = p - 30, sgr.bright = false;
    } else if (p == 39) {
      sgr.foreground = 7, sgr.bright = false;
    } else if (p >= 90 && p <= 97) {
      sgr.foreground = p - 90, sgr.bright = true;
    } else if (p >= 40 && p <= 47) {
      sgr.background = p - 40;
    } else if (p >= 100 && p <= 107) {
      // Bright backgrounds fold onto the plain eight, since a cell's background is only 0-7.
      sgr.background = p - 100;
    } else if (p == 49) {
      sgr.background = 0;
    } else if ((p == 38 || p == 48) && k + 2 < params.size() && params[k + 1] == 5) {
      const int n = params[k + 2];
      if (p == 38) {
        sgr.foreground = n % 8, sgr.bright = n >= 8;
      } else {
        sgr.background = n % 8;
      }
      // Skips the 5 and the colour number, which would otherwise be read as codes of their own: a
      // colour number of 1 would turn bold on.
      k += 2;
    }
  }
}

}  // namespace

std::vector<std::vector<PaneCell>> ParseCells(const std::vector<std::string>& rows) {
  std::vector<std::vector<PaneCell>> cells;
  // Declared outside the row loop, because a row may begin in the colours the last one ended with.
  Sgr sgr;
  for (const std::string& row : rows) {
    std::vector<PaneCell>& out = cells.emplace_back();
    size_t i = 0;
    while (i < row.size()) {
      const auto c = static_cast<unsigned char>(row[i]);
      if (c == 0x1B && i + 1 < row.size() && row[i + 1] == '[') {
        size_t end = i + 2;
        // The sequence runs up to its final byte, 0x40 to 0x7E. Those not ending in m are skipped
        // whole, and one cut off by the row's end takes the rest of the row.
        while (end < row.size() && (row[end] < 0x40 || row[end] > 0x7E))
          ++end;
        if (end < row.size() && row[end] == 'm') {
          std::vector<int> params;
          std::string number;
          for (size_t k = i + 2; k <= end; ++k) {
            // The final m closes the last number as a semicolon does. An empty number counts as 0,
            // so a bare ESC[m resets the colours.
            if (k == end || row[k] == ';' || row[k] == ':') {
              params.push_back(number.empty() ? 0 : std::stoi(number));
              number.clear();
            } else {
              number += row[k];
            }
          }
          ApplySgr(params, sgr);
        }
        i = end + 1;
        continue;
      }
      size_t length = 1;
      // The lead byte of a UTF-8 character tells its length, so each character makes one cell.
      if (c >= 0xF0) {
        length = 4;
      } else if (c >= 0xE0) {
        length = 3;
      } else if (c >= 0xC0) {
        length = 2;
      }
      // Bold red, 1;31, has foreground 1, which the table maps to 4; bold adds 8 and gives colour
      // 12.
      out.push_back({row.substr(i, length),
                     kPcColour[sgr.foreground] + ((sgr.bright || sgr.bold) ? 8 : 0),
                     kPcColour[sgr.background]});
      i += length;
    }
  }
  return cells;
}

TmuxPane::TmuxPane(const std::string& command, int lines)
    : socket_("orbinex-test-" + std::to_string(::getpid()) + "-" + std::to_string(g_panes++)) {
  // One tmux call does all this, as a server without a session would exit by default. The terminal
  // type is set before new-session, because a pane takes it when created, and /dev/null keeps the
  // user's configuration out.
  ok_ = Run("-f /dev/null start-server \\; set -g default-terminal tmux-256color \\; "
            "new-session -d -x 80 -y " +
            std::to_string(lines) + " -s pane " + Quote(command))
            .second == 0;
}

TmuxPane::~TmuxPane() {
  Run("kill-server");
}

bool TmuxPane::Installed() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

std::string TmuxPane::Quote(const std::string& text) {
  return ShellQuoted(text);
}

// The arguments pass through the shell, so callers quote free text. The number returned is the raw
// status from pclose, in which 0 means success; -1 means the shell could not be started.
std::pair<std::string, int> TmuxPane::Run(const std::string& arguments) const {
  const std::string line = "tmux -u -L " + socket_ + " " + arguments + " 2>/dev/null";
  std::FILE* pipe = ::popen(line.c_str(), "r");
  if (!pipe) return {"", -1};
  std::string out;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, n);
  return {out, ::pclose(pipe)};
}

std::vector<std::string> TmuxPane::Capture(bool colours) const {
  std::vector<std::string> rows;
  const std::string text =
      Run(std::string("capture-pane -p ") + (colours ? "-e " : "") + "-t pane").first;
  size_t start = 0;
  // Each row ends in a newline. A failed capture gives no rows, so conditions passed to WaitFor
  // must cope with an empty list.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    rows.push_back(text.substr(start, end - start));
  return rows;
}

// Not quoted here, so that the shell splits several key names; literal text needs -l and Quote, as
// in PaneTypeShown.
void TmuxPane::SendKeys(const std::string& keys) const {
  Run("send-keys -t pane " + keys);
}

void TmuxPane::Paste(const std::string& text) const {
  // The -- lets the text begin with a dash, and -d drops the buffer after use.
  Run("set-buffer -b paste -- " + Quote(text) + " \\; paste-buffer -d -b paste -t pane");
}

void TmuxPane::Resize(int lines) const {
  Run("resize-window -t pane -x 80 -y " + std::to_string(lines));
}

std::string TmuxPane::Format(const std::string& format) const {
  std::string out = Run("display-message -p -t pane " + Quote(format)).first;
  // tmux ends the value with a newline, which would spoil the exact comparison in WaitForFormat.
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

bool TmuxPane::WaitFor(
    const std::function<bool(const std::vector<std::string>&)>& condition) const {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition(Capture())) return true;
    std::this_thread::sleep_for(kPollInterval);
  }
  return false;
}

bool TmuxPane::WaitForFormat(const std::string& format, const std::string& text) const {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Format(format) == text) return true;
    std::this_thread::sleep_for(kPollInterval);
  }
  return false;
}

bool WaitForFileText(const std::string& path, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    // Opened afresh each time, so a file created or replaced while waiting is seen; a missing one
    // reads as empty.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    if (content.str().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(kPollInterval);
  }
  return false;
}

bool PaneShows(const TmuxPane& pane, const std::string& text) {
  // The pane's rows come without their trailing blanks.
  const std::string shown = text.substr(0, text.find_last_not_of(' ') + 1);
  return pane.WaitFor([&](const std::vector<std::string>& rows) {
    for (const std::string& row : rows) {
      if (row.find(shown) != std::string::npos) return true;
    }
    return false;
  });
}

// With the prompt "Code: ", the text "ab" and echo '*', it waits for "Code: *" and then "Code:
// **". The first key goes out at once, so the caller waits for the prompt beforehand. Prompt and
// text must fit on one row, and a typed blank is confirmed only with the key after it.
bool PaneTypeShown(const TmuxPane& pane, const std::string& prompt, const std::string& text,
                   char echo) {
  std::string shown = prompt;
  for (char c : text) {
    pane.SendKeys("-l " + TmuxPane::Quote(std::string(1, c)));
    shown += echo ? echo : c;
    if (!PaneShows(pane, shown)) return false;
  }
  return true;
}
