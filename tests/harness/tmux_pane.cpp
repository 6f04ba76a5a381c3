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

int g_panes = 0;

}  // namespace

TmuxPane::TmuxPane(const std::string& command, int lines)
    : socket_("orbinex-test-" + std::to_string(::getpid()) + "-" + std::to_string(g_panes++)) {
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
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    rows.push_back(text.substr(start, end - start));
  return rows;
}

void TmuxPane::SendKeys(const std::string& keys) const {
  Run("send-keys -t pane " + keys);
}

void TmuxPane::Resize(int lines) const {
  Run("resize-window -t pane -x 80 -y " + std::to_string(lines));
}

std::string TmuxPane::Format(const std::string& format) const {
  std::string out = Run("display-message -p -t pane " + Quote(format)).first;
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
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    if (content.str().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(kPollInterval);
  }
  return false;
}
