// Runs a fuzz target without libFuzzer: every corpus file named (or found in a
// named directory), then random inputs from a fixed seed until -runs= inputs
// or -max_total_time= seconds, whichever comes first.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Feeds byte buffers to the one target linked in through this entry point. Arguments are taken
// left to right, so corpus files run as they are met and the random loop starts after the last.
// The target's result is ignored: a broken FUZZ_CHECK aborts the process, so the closing count
// prints only if none failed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void RunFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// An argument that doesn't start with the name hands back the current value, so main can try every
// flag in turn: "-runs=500" sets runs to 500 and leaves the others alone.
long Flag(const char* argument, const char* name, long value) {
  size_t length = std::strlen(name);
  return std::strncmp(argument, name, length) == 0 ? std::atol(argument + length) : value;
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 100000;
  long seconds = 10;
  long max_len = 4096;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      runs = Flag(argv[i], "-runs=", runs);
      seconds = Flag(argv[i], "-max_total_time=", seconds);
      max_len = Flag(argv[i], "-max_len=", max_len);
      continue;
    }
    std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path))
        RunFile(entry.path());
    } else {
      RunFile(path);
    }
  }
  std::mt19937 random(20261220);
  // The clock starts here, so time spent on corpus files doesn't count.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::vector<uint8_t> input;
  long done = 0;
  for (; done < runs && std::chrono::steady_clock::now() < until; ++done) {
    // The + 1 lets max_len itself come up: 4096 gives lengths 0 to 4096.
    input.resize(random() % static_cast<unsigned long>(max_len + 1));
    for (uint8_t& byte : input) {
      // Favour the bytes the parsers care about.
      unsigned pick = random() % 8;
      // Five picks in eight fall through to a uniform byte.
      byte = pick == 0   ? 0xFF
             : pick == 1 ? static_cast<uint8_t>(0xF0 + random() % 16)
             : pick == 2 ? static_cast<uint8_t>("AT\r\n\0"[random() % 5])
                         : static_cast<uint8_t>(random());
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("ran %ld random inputs\n", done);
  return 0;
}
