// The transform of one input buffer by each table, in bytes per second of
// input, so that a slower hot loop shows without the file system around it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "run/char_transform.h"
#include "ventura/ventura_code_table.h"
#include "versionmaps/byte_map.h"

namespace qz {

namespace {

constexpr std::size_t bufferSize = 64 * 1024;

// Random bytes, half of them above 127: the worst case for every table.
// `textShare` in percent of the bytes are drawn from 32-126 instead, as in
// a document that is mostly plain text.
std::vector<std::uint8_t> sampleInput(int textShare) {
  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::uniform_int_distribution<int> textByte(32, 126);
  std::uniform_int_distribution<int> percent(0, 99);
  std::vector<std::uint8_t> input(bufferSize);
  for (std::uint8_t& byte : input) {
    byte =
        static_cast<std::uint8_t>(percent(random) < textShare ? textByte(random) : anyByte(random));
  }
  return input;
}

void transformBuffer(benchmark::State& state, const CharTransform& transform) {
  const std::vector<std::uint8_t> input = sampleInput(static_cast<int>(state.range(0)));
  std::vector<std::uint8_t> output(input.size() * transform.maxBytesPerInput());
  for (auto _ : state) {
    benchmark::DoNotOptimize(transform.transform(input.data(), input.size(), output.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input.size()));
}

void versionOneToFive(benchmark::State& state) { transformBuffer(state, versionOneToFiveMap); }
void versionFiveToOne(benchmark::State& state) { transformBuffer(state, versionFiveToOneMap); }
void ventura(benchmark::State& state) { transformBuffer(state, venturaCodeTable); }

// The argument is the share of plain text in percent: 0 is random bytes.
BENCHMARK(versionOneToFive)->Arg(0)->Arg(95);
BENCHMARK(versionFiveToOne)->Arg(0)->Arg(95);
BENCHMARK(ventura)->Arg(0)->Arg(95);

}  // namespace

}  // namespace qz

BENCHMARK_MAIN();
