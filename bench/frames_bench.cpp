// Frame delivery and seeking on a file of a million samples in two tracks,
// read from memory, next to a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "host/host_interfaces.h"
#include "plugin/parser_factory.h"
#include "tests/support/movie_fixtures.h"

namespace {

using mp4test::Bytes;

// A source over the file in memory that does nothing but copy.
class MemorySource final : public IByteSource {
 public:
  explicit MemorySource(const Bytes& bytes) : bytes_(bytes) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    *object = iid == IID_IUnknown || iid == IID_IByteSource ? this : nullptr;
    return *object ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT ReadAt(uint64_t position, void* buffer, uint32_t* length) override {
    if (!buffer) return S_OK;  // a skip hint
    const uint64_t available = position < bytes_.size() ? bytes_.size() - position : 0;
    if (*length > available) *length = static_cast<uint32_t>(available);
    std::memcpy(buffer, bytes_.data() + position, *length);
    return S_OK;
  }

 private:
  const Bytes& bytes_;
};

// One frame object, handed out again and again, as a host with a frame pool does.
class ReusedFrame final : public IHostFrame {
 public:
  void Prepare(uint32_t size) {
    if (storage_.size() < size) storage_.resize(size);
  }
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }
  HRESULT GetData(void** data) override {
    *data = storage_.data();
    return S_OK;
  }
  HRESULT SetSyncPoint(int32_t) override { return S_OK; }
  HRESULT SetHeader(uint32_t, const FrameHeader* header) override {
    header_ = *header;
    return S_OK;
  }
  HRESULT SetTrackIndex(uint32_t) override { return S_OK; }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Reserved5() override { return E_NOTIMPL; }
  HRESULT Reserved6() override { return E_NOTIMPL; }
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT Reserved9() override { return E_NOTIMPL; }
  HRESULT Reserved10() override { return E_NOTIMPL; }
  HRESULT Reserved11() override { return E_NOTIMPL; }
  HRESULT Reserved12() override { return E_NOTIMPL; }
  HRESULT Reserved13() override { return E_NOTIMPL; }
  HRESULT Reserved14() override { return E_NOTIMPL; }
  HRESULT Reserved15() override { return E_NOTIMPL; }
  HRESULT Reserved16() override { return E_NOTIMPL; }
  HRESULT Reserved17() override { return E_NOTIMPL; }
  HRESULT Reserved18() override { return E_NOTIMPL; }
  HRESULT Reserved19() override { return E_NOTIMPL; }
  HRESULT Reserved21() override { return E_NOTIMPL; }

  const FrameHeader& Header() const { return header_; }

 private:
  std::vector<uint8_t> storage_;
  FrameHeader header_{};
  ULONG refs_ = 0;
};

class ReusingAllocator final : public IFrameAllocator {
 public:
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Allocate(uintptr_t, uint32_t size, IHostFrame** frame) override {
    frame_.Prepare(size);
    frame_.AddRef();
    *frame = &frame_;
    return S_OK;
  }

 private:
  ReusedFrame frame_;
};

constexpr uint32_t kVideoSamples = 200000;
constexpr uint32_t kAudioSamples = 800000;

// 25 fps video with B-frame offsets and a sync sample every 25 frames, and
// AMR audio in 20 ms frames: a million samples in all.
struct BenchFile {
  BenchFile() {
    mp4test::TrackSpec video;
    video.timescale = 25;
    video.sampleEntries = {
        mp4test::VideoSampleEntry("avc1", 320, 240, mp4test::Box("avcC", Bytes{1, 0x64, 0, 0x1F, 0xFF, 0xE0, 0}))};
    video.samplesPerChunk = 10;
    video.syncSamples = std::vector<uint32_t>{};
    for (uint32_t i = 0; i < kVideoSamples; ++i) {
      video.samples.push_back(Bytes(128 + (i * 7919) % 256, static_cast<uint8_t>(i)));
      video.compositionOffsets.push_back({1, i % 3 == 1 ? 3u : 1u});
      if (i % 25 == 0) video.syncSamples->push_back(i + 1);
    }
    mp4test::TrackSpec audio;
    audio.handler = "soun";
    audio.timescale = 8000;
    audio.sampleDelta = 160;
    audio.sampleEntries = {mp4test::SoundSampleEntry("samr", 1, 16, 8000, mp4test::Box("damr", Bytes(9, 0)))};
    audio.samplesPerChunk = 50;
    for (uint32_t i = 0; i < kAudioSamples; ++i) audio.samples.push_back(Bytes(24 + (i * 104729) % 48, 0x5A));
    mp4test::MovieSpec movie;
    movie.tracks = {std::move(video), std::move(audio)};
    bytes = mp4test::BuildMovieFile(movie).bytes;
    for (const mp4test::TrackSpec& track : movie.tracks)
      for (const Bytes& sample : track.samples) payloadBytes += sample.size();
  }
  Bytes bytes;
  uint64_t payloadBytes = 0;
};

const BenchFile& File() {
  static const BenchFile file;
  return file;
}

// An opened parser over the bench file.
struct OpenedParser {
  OpenedParser() : source(File().bytes) {
    void* object = nullptr;
    if (FAILED(CreateMp4Parser(nullptr, IID_IMediaParser, &object))) return;
    parser = static_cast<IMediaParser*>(object);
    if (parser->Open(&source, 0, nullptr, &allocator) != S_OK) {
      parser->Release();
      parser = nullptr;
    }
  }
  ~OpenedParser() {
    if (parser) parser->Release();
  }
  MemorySource source;
  ReusingAllocator allocator;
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
  if (frames != state.iterations() * uint64_t{kVideoSamples + kAudioSamples})
    state.SkipWithError("not every frame came out");
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * File().payloadBytes));
}
BENCHMARK(BM_ReadEveryFrame)->Unit(benchmark::kMillisecond);

// The same number of bytes copied from the file into a reused buffer.
void BM_MemcpySameBytes(benchmark::State& state) {
  const Bytes& file = File().bytes;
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
  const uint64_t duration = uint64_t{kAudioSamples} * 20000000;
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
