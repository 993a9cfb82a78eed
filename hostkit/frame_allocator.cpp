#include "hostkit/frame_allocator.h"

#include <cstring>
#include <new>

namespace hostkit {

bool HostFrame::Prepare(FrameAllocator* owner, uintptr_t context, uint32_t size, HRESULT getDataResult) {
  const uint32_t needed = size ? size : 1;
  if (needed > capacity_) {
    data_.reset(new (std::nothrow) uint8_t[needed]);
    capacity_ = data_ ? needed : 0;
    if (!data_) return false;
  }
  owner->AddRef();
  owner_ = owner;
  refs_ = 1;
  size_ = size;
  context_ = context;
  getDataResult_ = getDataResult;
  header_ = FrameHeader{};
  headerLength_ = 0;
  headerCalls_ = 0;
  trackIndex_.reset();
  syncPoint_ = false;
  syncPointCalls_ = 0;
  reservedCalls_ = 0;
  return true;
}

HRESULT HostFrame::QueryInterface(REFIID iid, void** object) {
  const bool known = iid == IID_IUnknown || iid == IID_IHostFrame;
  return AnswerInterface(known ? static_cast<IHostFrame*>(this) : nullptr, object);
}

ULONG HostFrame::Release() {
  const ULONG left = --refs_;
  if (left != 0) return left;
  // The allocator may go with its last reference, and this frame with it.
  FrameAllocator* owner = owner_;
  owner_ = nullptr;
  owner->Recycle(this);
  owner->Release();
  return 0;
}

HRESULT HostFrame::GetData(void** data) {
  if (!data) return E_POINTER;
  if (FAILED(getDataResult_)) {
    *data = nullptr;
    return getDataResult_;
  }
  *data = data_.get();
  return S_OK;
}

HRESULT HostFrame::SetSyncPoint(int32_t value) {
  ++syncPointCalls_;
  syncPoint_ = value != 0;
  return S_OK;
}

HRESULT HostFrame::SetHeader(uint32_t length, const FrameHeader* header) {
  ++headerCalls_;
  headerLength_ = length;
  if (!header) return E_POINTER;
  if (length < sizeof(FrameHeader)) return E_INVALIDARG;
  std::memcpy(&header_, header, sizeof header_);
  return S_OK;
}

HRESULT HostFrame::SetTrackIndex(uint32_t index) {
  trackIndex_ = index;
  return S_OK;
}

ComPtr<FrameAllocator> FrameAllocator::Create() { return ComPtr<FrameAllocator>::Adopt(new FrameAllocator()); }

FrameAllocator::~FrameAllocator() {
  for (std::atomic<HostFrame*>& slot : kept_) delete slot.load();
}

HRESULT FrameAllocator::QueryInterface(REFIID iid, void** object) {
  const bool known = iid == IID_IUnknown || iid == IID_IFrameAllocator;
  return AnswerInterface(known ? static_cast<IFrameAllocator*>(this) : nullptr, object);
}

HRESULT FrameAllocator::Allocate(uintptr_t context, uint32_t size, IHostFrame** frame) {
  if (!frame) return E_POINTER;
  *frame = nullptr;
  if (size > sizeLimit_) return E_OUTOFMEMORY;
  HostFrame* made = nullptr;
  for (size_t i = 0; i < kKeptFrames && !made; ++i) made = kept_[i].exchange(nullptr, std::memory_order_acquire);
  if (!made) made = new (std::nothrow) HostFrame();
  if (!made || !made->Prepare(this, context, size, getDataResult_)) {
    delete made;
    return E_OUTOFMEMORY;
  }
  ++live_;
  *frame = made;
  return S_OK;
}

void FrameAllocator::Recycle(HostFrame* frame) {
  --live_;
  for (std::atomic<HostFrame*>& slot : kept_) {
    HostFrame* empty = nullptr;
    if (slot.compare_exchange_strong(empty, frame, std::memory_order_release)) return;
  }
  delete frame;
}

}  // namespace hostkit
