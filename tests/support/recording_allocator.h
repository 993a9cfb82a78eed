// The host kit's frame allocator with a record of every allocation and
// failure injection. Its frames are the kit's, which keep everything the
// parser gave them.
//
//   ComPtr<RecordingAllocator> allocator = RecordingAllocator::Create();
//   ComPtr<IHostFrame> frame;
//   ASSERT_EQ(parser->ReadFrame(7, frame.Put()), S_OK);
//   const hostkit::HostFrame* f = hostkit::HostFrame::From(frame.Get());
//   EXPECT_EQ(f->Header().start, 0);  EXPECT_TRUE(f->SyncPoint());
//   frame.Reset();
//   EXPECT_EQ(allocator->LiveFrames(), 0);  // every frame was released
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "host/host_interfaces.h"
#include "hostkit/com_ptr.h"
#include "hostkit/frame_allocator.h"
#include "hostkit/ref_counted.h"

namespace mp4test {

struct Allocation {
  uintptr_t context = 0;
  uint32_t size = 0;
  HRESULT result = S_OK;
};

class RecordingAllocator final : public IFrameAllocator, public hostkit::RefCounted {
 public:
  static hostkit::ComPtr<RecordingAllocator> Create();

  void FailAllocation(uint32_t nth, HRESULT result);  // the nth Allocate (1-based) fails
  // Frames allocated from now on fail GetData.
  void FailGetData(HRESULT result) { frames_->FailGetData(result); }

  std::vector<Allocation> Allocations() const;
  int LiveFrames() const { return frames_->LiveFrames(); }  // frames made and not yet released

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override { return ReleaseCount(); }
  // IFrameAllocator
  HRESULT Allocate(uintptr_t context, uint32_t size, IHostFrame** frame) override;

 private:
  RecordingAllocator() = default;

  const hostkit::ComPtr<hostkit::FrameAllocator> frames_ = hostkit::FrameAllocator::Create();
  mutable std::mutex mutex_;
  std::vector<Allocation> allocations_;
  uint32_t failNth_ = 0;
  HRESULT failNthResult_ = S_OK;
};

}  // namespace mp4test
