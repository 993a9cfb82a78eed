// What the benchmarks share: a movie of a given number of samples built in
// memory, a source over it that does nothing but copy, an allocator that hands
// out one reused frame (as a host with a frame pool does), and an opened parser.
#pragma once

#include <cstdint>
#include <vector>

#include "host/host_interfaces.h"
#include "tests/support/movie_fixtures.h"

namespace bench {

using mp4test::Bytes;

// 25 fps AVC video with B-frame offsets and a sync sample every 25 frames,
// in chunks of 10, and AMR audio in 20 ms frames, in chunks of 50: a fifth
// of the samples are video.
struct BenchMovie {
  Bytes bytes;
  uint32_t videoSamples = 0;
  uint32_t audioSamples = 0;
  uint64_t payloadBytes = 0;  // all samples' bytes
  uint64_t durationNs = 0;    // of the audio track, the longer one
};

BenchMovie MakeBenchMovie(uint32_t samples);

class MemorySource final : public IByteSource {
 public:
  explicit MemorySource(const Bytes& bytes) : bytes_(bytes) {}
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT ReadAt(uint64_t position, void* buffer, uint32_t* length) override;

 private:
  const Bytes& bytes_;
};

class ReusedFrame final : public HostFrameBase {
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
  HRESULT SetHeader(uint32_t, const FrameHeader*) override { return S_OK; }
  HRESULT SetTrackIndex(uint32_t) override { return S_OK; }

 private:
  std::vector<uint8_t> storage_;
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

// A new parser opened over `source`, with the extensions on when asked; null
// when it cannot be created or the file does not open (a file of redirects
// alone opens, with S_FALSE).
IMediaParser* OpenParser(IByteSource* source, IFrameAllocator* allocator, bool extensions = false);

}  // namespace bench
