/*
 * Hands out frames and takes them back for reuse, with one 64-bit count deciding when the
 * allocator itself goes. Allocate takes a kept frame or makes one, has Prepare wipe its previous
 * use, then adds a frame hold. The frame's last Release leads to Recycle, which stores or deletes
 * the frame and drops that hold. The allocator therefore outlives its creator's reference while
 * frames are out.
 */
#include "hostkit/frame_allocator.h"

#include <cstring>
#include <new>
#include <utility>

namespace hostkit {

bool HostFrame::Prepare(FrameAllocator* owner, uintptr_t context, uint32_t size, HRESULT getDataResult) {
  const uint32_t needed = size ? size : 1;
  if (needed > capacity_) {
    data_.reset(new (std::nothrow) uint8_t[needed]);
    // Capacity follows the buffer even on failure, so it never promises memory that is gone. A
    // larger buffer is kept for smaller requests.
    capacity_ = data_ ? needed : 0;
    if (!data_) return false;
  }
  owner_ = owner;
  refs_.store(1, std::memory_order_relaxed);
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
  // A count of 1 is the caller's own reference: no other thread can change
  // it meanwhile, and the atomic step (dear on the frame path) is not needed.
  if (refs_.load(std::memory_order_acquire) != 1) {
    // Two threads may both have seen a count of 2; only the one whose decrement reaches 0 goes on
    // to recycle.
    const ULONG left = --refs_;
    if (left != 0) return left;
  }
  // The allocator may go with this frame's hold, and the frame with it.
  owner_->Recycle(this);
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
  // Counted and recorded before the checks, so rejected calls show up too.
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

// The cast keeps only the reference half: with one reference and two frames out, this returns 0
// although the allocator lives until both frames are back.
ULONG FrameAllocator::Release() { return static_cast<ULONG>(Drop(kReference)); }

uint64_t FrameAllocator::Drop(uint64_t hold) {
  const uint64_t left = holds_.fetch_sub(hold) - hold;
  if (left == 0) delete this;
  return left;
}

ComPtr<FrameAllocator> FrameAllocator::Create() { return ComPtr<FrameAllocator>::Adopt(new FrameAllocator()); }

FrameAllocator::~FrameAllocator() {
  delete creatorKept_;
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
  // A plain pointer suffices because both uses outside the destructor first check for the creating
  // thread.
  if (std::this_thread::get_id() == creator_) made = std::exchange(creatorKept_, nullptr);
  // The exchange empties the slot in one step, so two threads cannot take the same frame. Acquire
  // pairs with the release in Recycle, making the previous user's writes visible here.
  for (size_t i = 0; i < kKeptFrames && !made; ++i) made = kept_[i].exchange(nullptr, std::memory_order_acquire);
  if (!made) made = new (std::nothrow) HostFrame();
  if (!made || !made->Prepare(this, context, size, getDataResult_)) {
    delete made;
    return E_OUTOFMEMORY;
  }
  holds_ += kFrameOut;
  *frame = made;
  return S_OK;
}

void FrameAllocator::Recycle(HostFrame* frame) {
  bool kept = false;
  if (std::this_thread::get_id() == creator_ && !creatorKept_) {
    creatorKept_ = frame;
    kept = true;
  }
  for (size_t i = 0; i < kKeptFrames && !kept; ++i) {
    // Reset on each pass, because a failed compare-exchange overwrites it with the slot's content.
    HostFrame* empty = nullptr;
    kept = kept_[i].compare_exchange_strong(empty, frame, std::memory_order_release);
  }
  if (!kept) delete frame;
  // Must stay last: this may delete the allocator along with its kept frames.
  Drop(kFrameOut);
}

}  // namespace hostkit
