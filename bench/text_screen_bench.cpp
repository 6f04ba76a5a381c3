// How fast the console driver takes a caller's output: plain text,
// colour-heavy ANSI and a coloured menu, in bytes per second.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/console/text_screen.h"

namespace {

std::string PlainText() {
  std::string text;
  for (int i = 0; i < 100; ++i)
    text += std::string(70, 'a' + i % 26) + "\r\n";
  return text;
}

std::string ColourText() {
  std::string text;
  for (int i = 0; i < 100; ++i) {
    for (int j = 0; j < 10; ++j)
      text += "\x1b[0;1;3" + std::to_string(j % 8) + ";40m\xCD\xCD\xCD\xCD";
    text += "\x1b[s\x1b[1;1H\x1b[K\x1b[u\r\n";
  }
  return text;
}

// A coloured menu as a board draws one, line after line, to 64 KiB: borders,
// a few colour changes per item line, long runs of text and blanks.
std::string MenuText() {
  const std::string border = "\x1b[1;34m" + std::string(79, '\xCD') + "\r\n";
  std::string text;
  for (int i = 0; text.size() < 65536; ++i) {
    if (i % 12 == 0) {
      text += border;
      continue;
    }
    text += "\x1b[1;33m[\x1b[1;37m";
    text += static_cast<char>('A' + i % 26);
    text += "\x1b[1;33m] \x1b[0;36mMenu item number " + std::to_string(i) + std::string(30, ' ') +
            "\x1b[1;32mmore text at the end\r\n";
  }
  return text;
}

void Feed(benchmark::State& state, const std::string& text) {
  platform::TextScreen screen;
  for (auto _ : state)
    screen.PutText(text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_PlainText(benchmark::State& state) {
  Feed(state, PlainText());
}
void BM_ColourText(benchmark::State& state) {
  Feed(state, ColourText());
}
void BM_MenuText(benchmark::State& state) {
  Feed(state, MenuText());
}
BENCHMARK(BM_PlainText);
BENCHMARK(BM_ColourText);
BENCHMARK(BM_MenuText);

}  // namespace

BENCHMARK_MAIN();
