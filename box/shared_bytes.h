// Reference-counted byte buffers. SharedBytes has a fixed length and a layout
// that hosts read in place (chapter titles): refCount, length, then the bytes.
// ByteBuffer is growable (exact growth), used for the cursor window and for
// compressed movie headers.
#pragma once

#include <cstdint>
#include <cstring>

struct SharedBytes {
  uint32_t refCount;
  uint32_t length;
  uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
  const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};
static_assert(sizeof(SharedBytes) == 8, "SharedBytes header is 8 bytes");

// Null when the storage cannot be obtained.
SharedBytes* SharedBytesCreate(uint32_t length);
SharedBytes* SharedBytesCreateCopy(const void* bytes, uint32_t length);
void SharedBytesAddRef(SharedBytes* bytes);
void SharedBytesRelease(SharedBytes* bytes);

// One counted reference to a SharedBytes (or none, which counts as empty).
class SharedBytesRef {
 public:
  SharedBytesRef() = default;
  // Takes over a reference the caller already holds (as from SharedBytesCreate).
  static SharedBytesRef Adopt(SharedBytes* bytes) {
    SharedBytesRef ref;
    ref.bytes_ = bytes;
    return ref;
  }
  SharedBytesRef(const SharedBytesRef& other) : bytes_(other.bytes_) {
    if (bytes_) SharedBytesAddRef(bytes_);
  }
  SharedBytesRef(SharedBytesRef&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = nullptr; }
  SharedBytesRef& operator=(SharedBytesRef other) noexcept {
    SharedBytes* old = bytes_;
    bytes_ = other.bytes_;
    other.bytes_ = old;
    return *this;
  }
  ~SharedBytesRef() { Reset(); }

  void Reset() {
    if (bytes_) SharedBytesRelease(bytes_);
    bytes_ = nullptr;
  }
  SharedBytes* Get() const { return bytes_; }
  bool Empty() const { return bytes_ == nullptr || bytes_->length == 0; }
  uint32_t Length() const { return bytes_ ? bytes_->length : 0; }
  const uint8_t* Data() const { return bytes_ ? bytes_->Data() : nullptr; }
  uint8_t* MutableData() { return bytes_ ? bytes_->Data() : nullptr; }

 private:
  SharedBytes* bytes_ = nullptr;
};

struct ByteBuffer {
  uint32_t refCount;
  uint32_t length;
  uint32_t capacity;
  uint8_t* storage;
};

// One counted reference to a ByteBuffer. Reserve and Append return false when
// storage cannot be obtained.
class ByteBufferRef {
 public:
  ByteBufferRef() = default;
  ByteBufferRef(const ByteBufferRef& other);
  ByteBufferRef(ByteBufferRef&& other) noexcept : buffer_(other.buffer_) { other.buffer_ = nullptr; }
  ByteBufferRef& operator=(ByteBufferRef other) noexcept {
    ByteBuffer* old = buffer_;
    buffer_ = other.buffer_;
    other.buffer_ = old;
    return *this;
  }
  ~ByteBufferRef() { Reset(); }

  bool Reserve(uint32_t bytes);  // creates the buffer when absent; exact growth
  bool Append(const void* bytes, uint32_t count);
  void SetLength(uint32_t length) { buffer_->length = length; }  // within capacity
  void Reset();

  ByteBuffer* Get() const { return buffer_; }
  uint32_t Length() const { return buffer_ ? buffer_->length : 0; }
  uint32_t Capacity() const { return buffer_ ? buffer_->capacity : 0; }
  uint8_t* Data() const { return buffer_ ? buffer_->storage : nullptr; }

 private:
  ByteBuffer* buffer_ = nullptr;
};
