// How fast the console driver takes a caller's output: plain text and
// colour-heavy ANSI, in bytes per second.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/text_screen.h"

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
BENCHMARK(BM_PlainText);
BENCHMARK(BM_ColourText);

}  // namespace

BENCHMARK_MAIN();
