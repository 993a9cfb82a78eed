// The host's frame allocator and frames. A frame keeps everything the parser
// sets on it: header, sync point, track index and payload.
#pragma once

#include <cstdint>
#include <memory>

#include "host/host_interfaces.h"
#include "platform/com_object.h"
#include "tools/com_ptr.h"

class HostFrame final : public HostFrameBase, public ComObjectRoot {
 public:
  // The host frame behind a frame that ReadFrame handed back: the parser
  // hands out only frames of the host's allocator.
  static const HostFrame& From(IHostFrame* frame) { return *static_cast<HostFrame*>(frame); }
  // A frame of `size` payload bytes with one reference, or null when memory is short.
  static HostFrame* Create(uint32_t size);

  const FrameHeader& Header() const { return header_; }
  bool SyncPoint() const { return syncPoint_; }
  uint32_t TrackIndex() const { return trackIndex_; }
  const uint8_t* Data() const { return data_.get(); }
  // The payload size the header gives, within what was allocated.
  uint32_t PayloadSize() const { return header_.payloadSize < size_ ? header_.payloadSize : size_; }

  COM_DELEGATING_UNKNOWN()
  void* FindInterface(REFIID iid) override { return iid == IID_IHostFrame ? static_cast<IHostFrame*>(this) : nullptr; }

  HRESULT GetData(void** data) override;
  HRESULT SetSyncPoint(int32_t value) override;
  HRESULT SetHeader(uint32_t length, const FrameHeader* header) override;
  HRESULT SetTrackIndex(uint32_t index) override;

 private:
  HostFrame(std::unique_ptr<uint8_t[]> data, uint32_t size) : data_(std::move(data)), size_(size) {}
  ~HostFrame() override = default;

  std::unique_ptr<uint8_t[]> data_;  // at least one byte, so GetData never hands out null
  uint32_t size_;
  FrameHeader header_{};
  bool syncPoint_ = false;
  uint32_t trackIndex_ = 0;
};

ComPtr<IFrameAllocator> CreateFrameAllocator();
