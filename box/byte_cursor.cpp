#include "box/byte_cursor.h"

#include <algorithm>
#include <cstring>

#include "host/host_interfaces.h"

bool ByteCursor::AttachSource(IByteSource* source) {
  windowStart_ = 0;
  index_ = 0;
  count_ = 0;
  window_.Reset();
  source_ = nullptr;
  ByteBufferRef window;
  if (!window.Reserve(kWindowSize)) return false;  // the cursor stays one on which reads fail
  window.SetLength(kWindowSize);
  window_ = std::move(window);
  source_ = source;
  if (source != knownSource_) {
    knownSource_ = source;
    heldEnd_ = 0;
    endBound_ = UINT64_MAX;
  }
  return true;
}

void ByteCursor::NoteDelivery(uint64_t position, uint32_t asked, uint32_t delivered) {
  const uint64_t end = AddClamped(position, delivered);
  heldEnd_ = std::max(heldEnd_, end);
  // The host's sources deliver fewer bytes than asked only at the end of the data.
  if (delivered < asked) endBound_ = std::min(endBound_, end);
}

void ByteCursor::AttachBuffer(const ByteBufferRef& buffer) {
  windowStart_ = 0;
  index_ = 0;
  window_ = buffer;
  count_ = window_.Length();
  source_ = nullptr;
}

bool ByteCursor::Refill() {
  if (!source_ || !window_.Data()) return false;
  windowStart_ += index_;
  index_ = 0;
  count_ = 0;
  uint32_t length = window_.Length();
  HRESULT hr = source_->ReadAt(windowStart_, window_.Data(), &length);
  // A short delivery only makes a smaller window; a source claiming more than
  // it was asked for cannot have stored it.
  if (FAILED(hr)) return false;
  count_ = std::min(length, window_.Length());
  NoteDelivery(windowStart_, window_.Length(), count_);
  return count_ != 0;
}

int32_t ByteCursor::ReadU8() {
  if (index_ == count_ && !Refill()) return -1;
  return window_.Data()[index_++];
}

bool ByteCursor::ReadBE(int bytes, uint32_t& value) {
  value = 0;
  if (count_ - index_ >= static_cast<uint32_t>(bytes)) {
    const uint8_t* p = window_.Data() + index_;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
    index_ += static_cast<uint32_t>(bytes);
    return true;
  }
  for (int i = 0; i < bytes; ++i) {
    int32_t byte = ReadU8();
    if (byte < 0) return false;
    value = (value << 8) | static_cast<uint32_t>(byte);
  }
  return true;
}

bool ByteCursor::ReadBE16(uint32_t& value) { return ReadBE(2, value); }
bool ByteCursor::ReadBE24(uint32_t& value) { return ReadBE(3, value); }

bool ByteCursor::ReadBE64(uint64_t& value) {
  uint32_t high = 0;
  uint32_t low = 0;
  bool ok = ReadBE32(high) && ReadBE32(low);
  value = (static_cast<uint64_t>(high) << 32) | low;
  return ok;
}

bool ByteCursor::ReadBytes(void* destination, int32_t count) {
  if (count < 0) return false;
  if (count == 0) return true;
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t wanted = static_cast<uint32_t>(count);
  uint32_t fromWindow = std::min(wanted, count_ - index_);
  if (fromWindow) std::memcpy(out, window_.Data() + index_, fromWindow);
  index_ += fromWindow;
  uint32_t remaining = wanted - fromWindow;
  if (remaining == 0) return true;
  if (!source_) return false;
  // Large tails go straight into the destination, bypassing the window.
  windowStart_ += index_;
  index_ = 0;
  count_ = 0;
  uint32_t length = remaining;
  HRESULT hr = source_->ReadAt(windowStart_, out + fromWindow, &length);
  if (FAILED(hr)) return false;
  NoteDelivery(windowStart_, remaining, std::min(length, remaining));
  if (length != remaining) return false;
  windowStart_ = AddClamped(windowStart_, remaining);
  return true;
}

uint32_t ByteCursor::CopyNear(uint64_t position, void* destination, uint32_t count) {
  if (!source_) return 0;
  if (index_ == count_ && position >= Position() && position - Position() < window_.Length()) Refill();
  if (position < windowStart_ || position - windowStart_ >= count_) return 0;
  const uint32_t copied = std::min<uint32_t>(count, count_ - static_cast<uint32_t>(position - windowStart_));
  std::memcpy(destination, window_.Data() + (position - windowStart_), copied);
  return copied;
}

void ByteCursor::Skip(uint64_t count) {
  if (count < count_ - index_) {
    index_ += static_cast<uint32_t>(count);
    return;
  }
  if (!source_) {
    index_ = count_;  // stops at the end of the buffer
    return;
  }
  windowStart_ = AddClamped(AddClamped(windowStart_, index_), count);
  index_ = 0;
  count_ = 0;
}

void ByteCursor::Seek(uint64_t position) {
  if (!source_) {
    // Without a source the window starts at 0 and holds everything there is.
    index_ = static_cast<uint32_t>(std::min<uint64_t>(position, count_));
    return;
  }
  // A move inside the loaded bytes, forward or back, keeps the window: the
  // source is never asked again for bytes the window holds, so a parse that
  // looks back within a box costs no read and no backward jump.
  if (position < windowStart_ || position >= windowStart_ + count_) {
    windowStart_ = position;
    index_ = 0;
    count_ = 0;
    return;
  }
  index_ = static_cast<uint32_t>(position - windowStart_);
}
