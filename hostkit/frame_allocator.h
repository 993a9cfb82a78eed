// The host's frame allocator and frames. A frame keeps everything the parser
// sets on it (header, sync point, track index, payload) and counts the calls,
// so that a host can check the parser's promises. A frame whose last
// reference goes returns to its allocator, which hands it out again with its
// memory: playing a file then costs no allocation per frame.
//
//   ComPtr<FrameAllocator> allocator = FrameAllocator::Create();
//   parser->Open(source.Get(), 0, sink.Get(), allocator.Get());
//   parser->ReadFrame(0, frame.Put());
//   const HostFrame* made = HostFrame::From(frame.Get());
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "host/host_interfaces.h"
#include "hostkit/com_ptr.h"
#include "hostkit/ref_counted.h"

namespace hostkit {

class FrameAllocator;

class HostFrame final : public IHostFrame {
 public:
  // The host frame behind a frame that ReadFrame handed back: the parser
  // hands out only frames of the host's allocator.
  static HostFrame* From(IHostFrame* frame) { return static_cast<HostFrame*>(frame); }

  uintptr_t Context() const { return context_; }
  uint32_t AllocatedSize() const { return size_; }
  const uint8_t* Data() const { return data_.get(); }
  // The payload size the header gives, within what was allocated.
  uint32_t PayloadSize() const { return header_.payloadSize < size_ ? header_.payloadSize : size_; }
  bool HeaderSet() const { return headerCalls_ > 0; }
  uint32_t HeaderCalls() const { return headerCalls_; }
  uint32_t HeaderLength() const { return headerLength_; }  // the length passed to SetHeader
  const FrameHeader& Header() const { return header_; }
  std::optional<uint32_t> TrackIndex() const { return trackIndex_; }
  bool SyncPoint() const { return syncPoint_; }
  uint32_t SyncPointCalls() const { return syncPointCalls_; }
  uint32_t ReservedSlotCalls() const { return reservedCalls_; }  // calls to slots the parser must not use

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  // IHostFrame
  HRESULT GetData(void** data) override;
  HRESULT SetSyncPoint(int32_t value) override;
  HRESULT SetHeader(uint32_t length, const FrameHeader* header) override;
  HRESULT SetTrackIndex(uint32_t index) override;
  HRESULT Reserved4() override { return Unexpected(); }
  HRESULT Reserved5() override { return Unexpected(); }
  HRESULT Reserved6() override { return Unexpected(); }
  HRESULT Reserved7() override { return Unexpected(); }
  HRESULT Reserved9() override { return Unexpected(); }
  HRESULT Reserved10() override { return Unexpected(); }
  HRESULT Reserved11() override { return Unexpected(); }
  HRESULT Reserved12() override { return Unexpected(); }
  HRESULT Reserved13() override { return Unexpected(); }
  HRESULT Reserved14() override { return Unexpected(); }
  HRESULT Reserved15() override { return Unexpected(); }
  HRESULT Reserved16() override { return Unexpected(); }
  HRESULT Reserved17() override { return Unexpected(); }
  HRESULT Reserved18() override { return Unexpected(); }
  HRESULT Reserved19() override { return Unexpected(); }
  HRESULT Reserved21() override { return Unexpected(); }

 private:
  friend class FrameAllocator;
  HostFrame() = default;
  // Made ready for a new allocation: false when memory is short.
  bool Prepare(FrameAllocator* owner, uintptr_t context, uint32_t size, HRESULT getDataResult);
  HRESULT Unexpected() {
    ++reservedCalls_;
    return E_NOTIMPL;
  }

  std::atomic<ULONG> refs_{0};
  FrameAllocator* owner_ = nullptr;  // held while the frame is out
  // Left uninitialised: the parser fills what it asked for, and a frame of a
  // large sample should not cost a pass over its memory first. At least one
  // byte, so that GetData never hands out null.
  std::unique_ptr<uint8_t[]> data_;
  uint32_t capacity_ = 0;
  uint32_t size_ = 0;
  uintptr_t context_ = 0;
  HRESULT getDataResult_ = S_OK;
  FrameHeader header_{};
  uint32_t headerLength_ = 0;
  uint32_t headerCalls_ = 0;
  std::optional<uint32_t> trackIndex_;
  bool syncPoint_ = false;
  uint32_t syncPointCalls_ = 0;
  uint32_t reservedCalls_ = 0;
};

class FrameAllocator final : public IFrameAllocator {
 public:
  static ComPtr<FrameAllocator> Create();

  // Requests above `bytes` fail as out of memory, as in a host whose frame
  // pool has a largest size.
  void SetSizeLimit(uint32_t bytes) { sizeLimit_ = bytes; }
  // Frames allocated from now on answer GetData with `result` (when a failure).
  void FailGetData(HRESULT result) { getDataResult_ = result; }
  int LiveFrames() const { return static_cast<int>(holds_.load() >> 32); }  // frames out, not yet released
  ULONG RefCount() const { return static_cast<ULONG>(holds_.load()); }

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return static_cast<ULONG>(++holds_); }
  ULONG Release() override;
  // IFrameAllocator
  HRESULT Allocate(uintptr_t context, uint32_t size, IHostFrame** frame) override;

 private:
  friend class HostFrame;
  FrameAllocator() = default;
  FrameAllocator(const FrameAllocator&) = delete;
  FrameAllocator& operator=(const FrameAllocator&) = delete;
  ~FrameAllocator();
  // Drops one hold, the allocator with the last; the holds left.
  uint64_t Drop(uint64_t hold);
  // Takes back a frame whose last reference went.
  void Recycle(HostFrame* frame);

  // Frames kept for reuse: enough for a host that holds a few frames per
  // track while it plays, few enough that large frames do not pile up. Slots
  // rather than a locked list: each frame is taken and given back, and a lock
  // would cost more than the rest of the host's frame path.
  static constexpr size_t kKeptFrames = 16;
  std::atomic<uint32_t> sizeLimit_{UINT32_MAX};
  std::atomic<HRESULT> getDataResult_{S_OK};
  // The references (low half) and the frames out (high half) in one count:
  // a frame out keeps its allocator, and taking or giving back a frame costs
  // one atomic step, not two.
  static constexpr uint64_t kReference = 1;
  static constexpr uint64_t kFrameOut = uint64_t{1} << 32;
  std::atomic<uint64_t> holds_{kReference};
  std::array<std::atomic<HostFrame*>, kKeptFrames> kept_{};
  // One more frame kept for the thread that made the allocator, the host's
  // own, which takes and gives back most frames: without an atomic step.
  const std::thread::id creator_ = std::this_thread::get_id();
  HostFrame* creatorKept_ = nullptr;
};

}  // namespace hostkit
