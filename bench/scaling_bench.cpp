// Pairs of files N and 2N of one repeated count (redirects, tracks, chapters,
// movie fragments, fonts, movie boxes, samples), Open alone or Open and every frame, read from
// memory. Twice the count should cost about twice the time.
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <utility>

#include "bench/bench_support.h"
#include "tests/support/crafted_movies.h"

namespace {

using Maker = std::function<bench::Bytes(uint32_t)>;

const bench::Bytes& FileOf(const char* kind, uint32_t count, const Maker& make) {
  static std::map<std::pair<const char*, uint32_t>, bench::Bytes> files;
  auto found = files.find({kind, count});
  if (found == files.end()) found = files.emplace(std::make_pair(kind, count), make(count)).first;
  return found->second;
}

// Open, and every frame when `frames` is set, once per iteration.
void TimeFile(benchmark::State& state, const bench::Bytes& file, bool extensions, bool frames) {
  const hostkit::ComPtr<hostkit::MemoryByteSource> source = hostkit::MemoryByteSource::Create(file);
  const hostkit::ComPtr<hostkit::FrameAllocator> allocator = hostkit::FrameAllocator::Create();
  uint64_t delivered = 0;
  for (auto _ : state) {
    IMediaParser* parser = bench::OpenParser(source.Get(), allocator.Get(), extensions);
    if (!parser) {
      state.SkipWithError("the file does not open");
      return;
    }
    IHostFrame* frame = nullptr;
    while (frames && parser->ReadFrame(0, &frame) == S_OK) {
      frame->Release();
      ++delivered;
    }
    state.PauseTiming();
    parser->Release();
    state.ResumeTiming();
  }
  state.counters["MB"] = static_cast<double>(file.size()) / 1e6;
  if (frames) state.counters["frames"] = static_cast<double>(delivered / state.iterations());
}

void BM_OpenRedirects(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  TimeFile(state, FileOf("redirects", count, mp4test::ManyRedirectsMovie), false, false);
}
BENCHMARK(BM_OpenRedirects)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

// Copies of one audio track of 10 samples: Open, then every frame.
void BM_FramesOfCopiedTracks(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  const Maker make = [](uint32_t copies) { return mp4test::CopiedAudioTracksMovie(copies, 10); };
  TimeFile(state, FileOf("tracks", count, make), false, true);
}
BENCHMARK(BM_FramesOfCopiedTracks)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_OpenChapters(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  TimeFile(state, FileOf("chapters", count, mp4test::ManyChaptersMovie), false, false);
}
BENCHMARK(BM_OpenChapters)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

// With the extensions on, which read movie fragments.
void BM_OpenTrunBoxes(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  const Maker make = [](uint32_t n) { return mp4test::ManyFragmentsMovie(n); };
  TimeFile(state, FileOf("fragments", count, make), true, false);
}
BENCHMARK(BM_OpenTrunBoxes)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

// As many tracks as fragments, each fragment naming one of them by its id.
void BM_OpenFragmentsOfManyTracks(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  const Maker make = [](uint32_t n) { return mp4test::ManyFragmentsMovie(n, n); };
  TimeFile(state, FileOf("fragmented tracks", count, make), true, false);
}
BENCHMARK(BM_OpenFragmentsOfManyTracks)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// A timed-text track of as many samples as its description has fonts, none of
// them the default style's: Open, then every frame.
void BM_FramesOfManyFontsText(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  TimeFile(state, FileOf("fonts", count, mp4test::ManyFontsTextMovie), false, true);
}
BENCHMARK(BM_FramesOfManyFontsText)->Arg(15000)->Arg(30000)->Unit(benchmark::kMillisecond);

// Movie boxes one after another, each of one track, with the extensions on
// (which hold each movie's tracks until its end).
void BM_OpenMovieBoxes(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  TimeFile(state, FileOf("movie boxes", count, mp4test::ManyMovieBoxesMovie), true, false);
}
BENCHMARK(BM_OpenMovieBoxes)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The two-track layout of the other benchmarks: Open, then every frame.
void BM_FramesOfSamples(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  const Maker make = [](uint32_t samples) { return bench::MakeBenchMovie(samples).bytes; };
  TimeFile(state, FileOf("samples", count, make), false, true);
}
BENCHMARK(BM_FramesOfSamples)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
