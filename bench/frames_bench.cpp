// Frame delivery and seeking on a file of a million samples in two tracks,
// read from memory, next to a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"

namespace {

constexpr uint32_t kSamples = 1000000;

const bench::BenchMovie& File() {
  static const bench::BenchMovie file = bench::MakeBenchMovie(kSamples);
  return file;
}

// An opened parser over the bench file.
struct OpenedParser {
  OpenedParser() : parser(bench::OpenParser(source.Get(), allocator.Get())) {}
  ~OpenedParser() {
    if (parser) parser->Release();
  }
  const hostkit::ComPtr<hostkit::MemoryByteSource> source = hostkit::MemoryByteSource::Create(File().bytes);
  const hostkit::ComPtr<hostkit::FrameAllocator> allocator = hostkit::FrameAllocator::Create();
  IMediaParser* parser = nullptr;
};

void BM_ReadEveryFrame(benchmark::State& state) {
  OpenedParser opened;
  if (!opened.parser) {
    state.SkipWithError("the bench file does not open");
    return;
  }
  uint64_t frames = 0;
  for (auto _ : state) {
    opened.parser->SeekTo(0);
    IHostFrame* frame = nullptr;
    while (opened.parser->ReadFrame(0, &frame) == S_OK) {
      frame->Release();
      ++frames;
    }
  }
  if (frames != state.iterations() * uint64_t{kSamples}) state.SkipWithError("not every frame came out");
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * File().payloadBytes));
}
BENCHMARK(BM_ReadEveryFrame)->Unit(benchmark::kMillisecond);

// The same number of bytes copied from the file into a reused buffer.
void BM_MemcpySameBytes(benchmark::State& state) {
  const bench::Bytes& file = File().bytes;
  const uint64_t total = File().payloadBytes;
  std::vector<uint8_t> buffer(65536);
  for (auto _ : state) {
    for (uint64_t done = 0; done < total; done += buffer.size()) {
      const uint64_t count = std::min<uint64_t>(buffer.size(), total - done);
      std::memcpy(buffer.data(), file.data() + done % (file.size() - buffer.size()), count);
      benchmark::DoNotOptimize(buffer.data());
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

// A seek to a time spread over the file, and the first frame after it.
void BM_SeekAndReadOne(benchmark::State& state) {
  OpenedParser opened;
  if (!opened.parser) {
    state.SkipWithError("the bench file does not open");
    return;
  }
  const uint64_t duration = File().durationNs;
  uint64_t seed = 12345;
  for (auto _ : state) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    opened.parser->SeekTo((seed >> 11) % duration);
    IHostFrame* frame = nullptr;
    if (opened.parser->ReadFrame(0, &frame) == S_OK) frame->Release();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SeekAndReadOne)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
