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

// One counted reference to a T (or none), released through the T's own
// release function; the two kinds of buffer below differ only in those.
template <typename T, void (*AddRefFn)(T*), void (*ReleaseFn)(T*)>
class CountedRef {
 public:
  CountedRef() = default;
  CountedRef(const CountedRef& other) : target_(other.target_) {
    if (target_) AddRefFn(target_);
  }
  CountedRef(CountedRef&& other) noexcept : target_(other.target_) { other.target_ = nullptr; }
  CountedRef& operator=(CountedRef other) noexcept {
    T* old = target_;
    target_ = other.target_;
    other.target_ = old;
    return *this;
  }
  ~CountedRef() { Reset(); }

  void Reset() {
    if (target_) ReleaseFn(target_);
    target_ = nullptr;
  }
  T* Get() const { return target_; }

 protected:
  T* target_ = nullptr;
};

class SharedBytesRef : public CountedRef<SharedBytes, SharedBytesAddRef, SharedBytesRelease> {
 public:
  // Takes over a reference the caller already holds (as from SharedBytesCreate).
  static SharedBytesRef Adopt(SharedBytes* bytes) {
    SharedBytesRef ref;
    ref.target_ = bytes;
    return ref;
  }
  bool Empty() const { return target_ == nullptr || target_->length == 0; }
  uint32_t Length() const { return target_ ? target_->length : 0; }
  const uint8_t* Data() const { return target_ ? target_->Data() : nullptr; }
  uint8_t* MutableData() { return target_ ? target_->Data() : nullptr; }
};

struct ByteBuffer {
  uint32_t refCount;
  uint32_t length;
  uint32_t capacity;
  uint8_t* storage;
};

void ByteBufferAddRef(ByteBuffer* buffer);
void ByteBufferRelease(ByteBuffer* buffer);

// One counted reference to a ByteBuffer. Reserve and Append return false when
// storage cannot be obtained.
class ByteBufferRef : public CountedRef<ByteBuffer, ByteBufferAddRef, ByteBufferRelease> {
 public:
  bool Reserve(uint32_t bytes);  // creates the buffer when absent; exact growth
  bool Append(const void* bytes, uint32_t count);
  void SetLength(uint32_t length) { target_->length = length; }  // within capacity

  uint32_t Length() const { return target_ ? target_->length : 0; }
  uint32_t Capacity() const { return target_ ? target_->capacity : 0; }
  uint8_t* Data() const { return target_ ? target_->storage : nullptr; }
};
