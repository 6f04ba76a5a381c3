// The main-menu screen the screen benchmarks send: 64 KiB of numbered lines.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

inline constexpr size_t kScreenBytes = 64 * 1024;

inline std::string MenuScreen() {
  std::string text;
  for (int i = 0; text.size() < kScreenBytes; ++i)
    text +=
        "Line " + std::to_string(i) + " of a main menu screen of 64 KiB, written to fill it.\r\n";
  text.resize(kScreenBytes);
  return text;
}

}  // namespace bench
