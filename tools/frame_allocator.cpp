/*
 * Supplies the memory the parser writes frames into and keeps what it sets on them. Allocate makes
 * a HostFrame through Create; the setters then store header, sync point and track index in that
 * object, where the accessors read them back.
 */
#include "tools/frame_allocator.h"

#include <cstring>
#include <new>

HostFrame* HostFrame::Create(uint32_t size) {
  // Left uninitialised: the parser fills what it asked for, and a frame of a
  // large sample should not cost a pass over its memory first.
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size ? size : 1]);
  // If this second allocation fails, the unique_ptr still frees the payload buffer and the caller
  // gets null.
  auto* frame = data ? new (std::nothrow) HostFrame(std::move(data), size) : nullptr;
  if (frame) frame->InnerUnknown()->AddRef();
  return frame;
}

HRESULT HostFrame::GetData(void** data) {
  if (!data) return E_POINTER;
  *data = data_.get();
  return S_OK;
}

HRESULT HostFrame::SetSyncPoint(int32_t value) {
  syncPoint_ = value != 0;
  return S_OK;
}

HRESULT HostFrame::SetHeader(uint32_t length, const FrameHeader* header) {
  if (!header) return E_POINTER;
  // A longer header is accepted and only its first sizeof(FrameHeader) bytes are copied; a shorter
  // one is refused, since the copy would read past its end.
  if (length < sizeof(FrameHeader)) return E_INVALIDARG;
  std::memcpy(&header_, header, sizeof header_);
  return S_OK;
}

HRESULT HostFrame::SetTrackIndex(uint32_t index) {
  trackIndex_ = index;
  return S_OK;
}

namespace {

class FrameAllocator final : public IFrameAllocator, public ComObjectRoot {
 public:
  FrameAllocator() = default;

  COM_DELEGATING_UNKNOWN()
  void* FindInterface(REFIID iid) override {
    return iid == IID_IFrameAllocator ? static_cast<IFrameAllocator*>(this) : nullptr;
  }

  HRESULT Allocate(uintptr_t, uint32_t size, IHostFrame** frame) override {
    if (!frame) return E_POINTER;
    *frame = HostFrame::Create(size);
    // On failure the caller's pointer has already been set to null.
    return *frame ? S_OK : E_OUTOFMEMORY;
  }

 private:
  ~FrameAllocator() override = default;
};

}  // namespace

ComPtr<IFrameAllocator> CreateFrameAllocator() {
  auto* allocator = new FrameAllocator();
  allocator->InnerUnknown()->AddRef();
  return ComPtr<IFrameAllocator>::Adopt(allocator);
}
