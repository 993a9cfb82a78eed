// Open of files of 10^4, 10^5 and 10^6 samples from memory: the time, and
// what the parser keeps per sample and per chunk once Open has returned.
// Files named in OSTREL_BENCH_FILES (separated by ':') are opened the same
// way, read into memory first, so that real files can be timed without the
// start-up of a process.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "bench/bench_support.h"
#include "plugin/mp4_parser.h"

namespace {

const bench::BenchMovie& FileOf(uint32_t samples) {
  static std::map<uint32_t, bench::BenchMovie> files;
  auto found = files.find(samples);
  if (found == files.end()) found = files.emplace(samples, bench::MakeBenchMovie(samples)).first;
  return found->second;
}

template <typename Entry>
double TableBytes(const std::vector<Entry>& table) {
  return static_cast<double>(table.capacity() * sizeof(Entry));
}

// The heap in use: small blocks from the arenas plus the large mapped ones.
double HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// The tables of every track after Open, by kind, and the heap the parser
// holds, next to the number of samples and chunks they describe.
void CountParserMemory(const bench::Bytes& file, benchmark::State& state) {
  const hostkit::ComPtr<hostkit::MemoryByteSource> source = hostkit::MemoryByteSource::Create(file);
  const hostkit::ComPtr<hostkit::FrameAllocator> allocator = hostkit::FrameAllocator::Create();
  const double heapBefore = HeapInUse();
  IMediaParser* parser = bench::OpenParser(source.Get(), allocator.Get());
  const double heapHeld = HeapInUse() - heapBefore;
  if (!parser) return;
  double samples = 0, chunks = 0, sizeBytes = 0, chunkBytes = 0, runBytes = 0;
  for (const Mp4Track& track : static_cast<Mp4Parser*>(parser)->MovieForTesting().tracks) {
    samples += track.sampleCount;
    chunks += static_cast<double>(track.chunks.size());
    sizeBytes += TableBytes(track.sampleSizes);
    chunkBytes += TableBytes(track.chunks);
    runBytes += TableBytes(track.timeToSample) + TableBytes(track.compositionOffsets) + TableBytes(track.syncSamples);
  }
  parser->Release();
  state.counters["samples"] = samples;
  state.counters["chunks"] = chunks;
  state.counters["size_B/sample"] = sizeBytes / samples;
  state.counters["chunk_B/chunk"] = chunkBytes / chunks;
  state.counters["runs_B/sample"] = runBytes / samples;
  state.counters["tables_B/sample"] = (sizeBytes + chunkBytes + runBytes) / samples;
  state.counters["heap_B/sample"] = heapHeld / samples;
}

void TimeOpen(const bench::Bytes& file, benchmark::State& state) {
  const hostkit::ComPtr<hostkit::MemoryByteSource> source = hostkit::MemoryByteSource::Create(file);
  const hostkit::ComPtr<hostkit::FrameAllocator> allocator = hostkit::FrameAllocator::Create();
  for (auto _ : state) {
    IMediaParser* parser = bench::OpenParser(source.Get(), allocator.Get());
    if (!parser) {
      state.SkipWithError("the file does not open");
      break;
    }
    state.PauseTiming();
    parser->Release();
    state.ResumeTiming();
  }
  if (state.error_occurred()) return;
  CountParserMemory(file, state);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(state.counters["samples"]));
}

void BM_Open(benchmark::State& state) {
  const bench::BenchMovie& file = FileOf(static_cast<uint32_t>(state.range(0)));
  TimeOpen(file.bytes, state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (file.bytes.size() - file.payloadBytes)));
}
BENCHMARK(BM_Open)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void RegisterFileBenchmarks() {
  const char* names = std::getenv("OSTREL_BENCH_FILES");
  std::istringstream list(names ? names : "");
  for (std::string path; std::getline(list, path, ':');) {
    if (path.empty()) continue;
    benchmark::RegisterBenchmark(("BM_OpenFile/" + path).c_str(), [path](benchmark::State& state) {
      std::ifstream in(path, std::ios::binary);
      const bench::Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (file.empty()) {
        state.SkipWithError("the file cannot be read");
        return;
      }
      TimeOpen(file, state);
    })->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterFileBenchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
