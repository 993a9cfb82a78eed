/*
 * Records each Allocate call that has an out pointer, then returns the injected failure or passes
 * the call on to the kit's allocator. The entry is stored before the kit is asked, so its result
 * tells only of injection, not of the kit's own answer.
 */
#include "tests/support/recording_allocator.h"

namespace mp4test {

hostkit::ComPtr<RecordingAllocator> RecordingAllocator::Create() {
  return hostkit::ComPtr<RecordingAllocator>::Adopt(new RecordingAllocator());
}

void RecordingAllocator::FailAllocation(uint32_t nth, HRESULT result) {
  std::lock_guard<std::mutex> lock(mutex_);
  failNth_ = nth;
  failNthResult_ = result;
}

std::vector<Allocation> RecordingAllocator::Allocations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return allocations_;
}

HRESULT RecordingAllocator::QueryInterface(REFIID iid, void** object) {
  bool known = iid == IID_IUnknown || iid == IID_IFrameAllocator;
  return hostkit::AnswerInterface(known ? static_cast<IFrameAllocator*>(this) : nullptr, object);
}

HRESULT RecordingAllocator::Allocate(uintptr_t context, uint32_t size, IHostFrame** frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!frame) return E_POINTER;
  *frame = nullptr;
  Allocation allocation{context, size, S_OK};
  // The call's 1-based number is the entries so far plus one: with nth 3, the call that finds two
  // entries fails. An nth of 0 injects nothing.
  if (failNth_ != 0 && allocations_.size() + 1 == failNth_) allocation.result = failNthResult_;
  allocations_.push_back(allocation);
  if (FAILED(allocation.result)) return allocation.result;
  return frames_->Allocate(context, size, frame);
}

}  // namespace mp4test
