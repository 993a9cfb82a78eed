// An IFrameAllocator whose frames keep everything the parser gave them.
//
//   ComRef<RecordingAllocator> allocator = RecordingAllocator::Create();
//   ComRef<IHostFrame> frame;
//   ASSERT_EQ(parser->ReadFrame(7, frame.Out()), S_OK);
//   RecordingFrame* f = RecordingFrame::From(frame.Get());
//   EXPECT_EQ(f->Header().start, 0);  EXPECT_TRUE(f->SyncPoint());
//   frame.Reset();
//   EXPECT_EQ(allocator->LiveFrames(), 0);  // every frame was released
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "host/host_interfaces.h"
#include "tests/support/box_builder.h"
#include "tests/support/com_ref.h"

namespace mp4test {

class RecordingFrame final : public IHostFrame, public TestRefCount {
 public:
  // The recording frame behind a frame this allocator made.
  static RecordingFrame* From(IHostFrame* frame) { return static_cast<RecordingFrame*>(frame); }

  uintptr_t Context() const { return context_; }
  uint32_t AllocatedSize() const { return static_cast<uint32_t>(size_); }
  Bytes Payload() const { return Bytes(storage_.begin(), storage_.begin() + static_cast<ptrdiff_t>(size_)); }
  bool HeaderSet() const { return headerCalls_ > 0; }
  uint32_t HeaderCalls() const { return headerCalls_; }
  uint32_t HeaderLength() const { return headerLength_; }  // the length passed to SetHeader
  const FrameHeader& Header() const { return header_; }
  std::optional<uint32_t> TrackIndex() const { return trackIndex_; }
  bool SyncPoint() const { return syncPoint_; }  // SetSyncPoint(1) was called
  uint32_t SyncPointCalls() const { return syncPointCalls_; }
  uint32_t ReservedSlotCalls() const { return reservedCalls_; }  // calls to slots the parser must not use

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override { return ReleaseCount(); }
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
  friend class RecordingAllocator;
  RecordingFrame(uintptr_t context, uint32_t size, HRESULT getDataResult, std::shared_ptr<std::atomic<int>> live);
  ~RecordingFrame() override { --*live_; }
  HRESULT Unexpected() {
    ++reservedCalls_;
    return E_NOTIMPL;
  }

  uintptr_t context_;
  size_t size_;
  std::vector<uint8_t> storage_;  // at least one byte, so GetData never hands out null
  HRESULT getDataResult_;
  std::shared_ptr<std::atomic<int>> live_;
  FrameHeader header_{};
  uint32_t headerLength_ = 0;
  uint32_t headerCalls_ = 0;
  std::optional<uint32_t> trackIndex_;
  bool syncPoint_ = false;
  uint32_t syncPointCalls_ = 0;
  uint32_t reservedCalls_ = 0;
};

struct Allocation {
  uintptr_t context = 0;
  uint32_t size = 0;
  HRESULT result = S_OK;
};

class RecordingAllocator final : public IFrameAllocator, public TestRefCount {
 public:
  static ComRef<RecordingAllocator> Create();

  void FailAllocation(uint32_t nth, HRESULT result);  // the nth Allocate (1-based) fails
  void FailGetData(HRESULT result);                   // frames allocated from now on fail GetData

  std::vector<Allocation> Allocations() const;
  int LiveFrames() const { return *live_; }  // frames made and not yet released

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override { return ReleaseCount(); }
  // IFrameAllocator
  HRESULT Allocate(uintptr_t context, uint32_t size, IHostFrame** frame) override;

 private:
  RecordingAllocator() = default;

  mutable std::mutex mutex_;
  std::vector<Allocation> allocations_;
  uint32_t failNth_ = 0;
  HRESULT failNthResult_ = S_OK;
  HRESULT getDataResult_ = S_OK;
  std::shared_ptr<std::atomic<int>> live_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace mp4test
