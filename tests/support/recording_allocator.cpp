#include "tests/support/recording_allocator.h"

#include <algorithm>

namespace mp4test {

RecordingFrame::RecordingFrame(uintptr_t context, uint32_t size, HRESULT getDataResult,
                               std::shared_ptr<std::atomic<int>> live)
    : context_(context),
      size_(size),
      storage_(std::max<size_t>(size, 1)),
      getDataResult_(getDataResult),
      live_(std::move(live)) {
  ++*live_;
}

HRESULT RecordingFrame::QueryInterface(REFIID iid, void** object) {
  bool known = iid == IID_IUnknown || iid == IID_IHostFrame;
  return AnswerInterface(known ? static_cast<IHostFrame*>(this) : nullptr, object);
}

HRESULT RecordingFrame::GetData(void** data) {
  if (!data) return E_POINTER;
  if (FAILED(getDataResult_)) {
    *data = nullptr;
    return getDataResult_;
  }
  *data = storage_.data();
  return S_OK;
}

HRESULT RecordingFrame::SetSyncPoint(int32_t value) {
  ++syncPointCalls_;
  if (value == 1) syncPoint_ = true;
  return S_OK;
}

HRESULT RecordingFrame::SetHeader(uint32_t length, const FrameHeader* header) {
  ++headerCalls_;
  headerLength_ = length;
  if (!header) return E_POINTER;
  header_ = *header;
  return S_OK;
}

HRESULT RecordingFrame::SetTrackIndex(uint32_t index) {
  trackIndex_ = index;
  return S_OK;
}

ComRef<RecordingAllocator> RecordingAllocator::Create() {
  return ComRef<RecordingAllocator>::Adopt(new RecordingAllocator());
}

void RecordingAllocator::FailAllocation(uint32_t nth, HRESULT result) {
  std::lock_guard<std::mutex> lock(mutex_);
  failNth_ = nth;
  failNthResult_ = result;
}

void RecordingAllocator::FailGetData(HRESULT result) {
  std::lock_guard<std::mutex> lock(mutex_);
  getDataResult_ = result;
}

std::vector<Allocation> RecordingAllocator::Allocations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return allocations_;
}

HRESULT RecordingAllocator::QueryInterface(REFIID iid, void** object) {
  bool known = iid == IID_IUnknown || iid == IID_IFrameAllocator;
  return AnswerInterface(known ? static_cast<IFrameAllocator*>(this) : nullptr, object);
}

HRESULT RecordingAllocator::Allocate(uintptr_t context, uint32_t size, IHostFrame** frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!frame) return E_POINTER;
  *frame = nullptr;
  Allocation allocation{context, size, S_OK};
  if (failNth_ != 0 && allocations_.size() + 1 == failNth_) allocation.result = failNthResult_;
  allocations_.push_back(allocation);
  if (FAILED(allocation.result)) return allocation.result;
  *frame = new RecordingFrame(context, size, getDataResult_, live_);
  return S_OK;
}

}  // namespace mp4test
