/*
 * Asks for a file name and repeats the question until the upper-cased answer passes the 8.3 check,
 * is empty or the carrier is gone.
 */
#include "files/file_names.h"

#include "core/modem.h"
#include "core/terminal_input.h"

namespace {

// Eight characters, the dot and three more: 8 + 1 + 3 = 12.
constexpr size_t kNameLength = 12;
constexpr size_t kBaseLength = 8;
constexpr size_t kExtensionLength = 3;

bool NameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

}  // namespace

bool IsValidFileName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (!NameCharacter(c)) return false;
  }
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return name.size() <= kBaseLength;
  if (dot == 0 || name.find('.', dot + 1) != std::string_view::npos) return false;
  // For "README.TXT" the dot is at 6 and 10 - 6 - 1 = 3 characters follow. A trailing dot, as in
  // "README.", passes too.
  return dot <= kBaseLength && name.size() - dot - 1 <= kExtensionLength;
}

std::string AskFileName(Board& board) {
  for (;;) {
    const std::string name = UpperCase(PromptLine(board, "File Name: ", kNameLength, true));
    if (name.empty() || IsValidFileName(name)) return name;
    if (!CarrierPresent(board)) return "";
  }
}
