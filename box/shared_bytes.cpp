#include "box/shared_bytes.h"

#include <cstdlib>
#include <new>

SharedBytes* SharedBytesCreate(uint32_t length) {
  void* memory = std::malloc(sizeof(SharedBytes) + static_cast<size_t>(length));
  if (!memory) return nullptr;
  auto* bytes = static_cast<SharedBytes*>(memory);
  bytes->refCount = 1;
  bytes->length = length;
  return bytes;
}

SharedBytes* SharedBytesCreateCopy(const void* source, uint32_t length) {
  SharedBytes* bytes = SharedBytesCreate(length);
  if (bytes && length) std::memcpy(bytes->Data(), source, length);
  return bytes;
}

void SharedBytesAddRef(SharedBytes* bytes) { __atomic_add_fetch(&bytes->refCount, 1, __ATOMIC_RELAXED); }

void SharedBytesRelease(SharedBytes* bytes) {
  if (__atomic_sub_fetch(&bytes->refCount, 1, __ATOMIC_ACQ_REL) == 0) std::free(bytes);
}

ByteBufferRef::ByteBufferRef(const ByteBufferRef& other) : buffer_(other.buffer_) {
  if (buffer_) ++buffer_->refCount;
}

bool ByteBufferRef::Reserve(uint32_t bytes) {
  if (!buffer_) {
    buffer_ = static_cast<ByteBuffer*>(std::malloc(sizeof(ByteBuffer)));
    if (!buffer_) return false;
    *buffer_ = ByteBuffer{1, 0, 0, nullptr};
  }
  if (bytes <= buffer_->capacity) return true;
  void* storage = std::realloc(buffer_->storage, bytes);
  if (!storage) return false;
  buffer_->storage = static_cast<uint8_t*>(storage);
  buffer_->capacity = bytes;
  return true;
}

bool ByteBufferRef::Append(const void* bytes, uint32_t count) {
  uint32_t used = Length();
  if (count > UINT32_MAX - used) return false;
  if (!Reserve(used + count)) return false;
  if (count) std::memcpy(buffer_->storage + used, bytes, count);
  buffer_->length = used + count;
  return true;
}

void ByteBufferRef::Reset() {
  if (!buffer_) return;
  if (--buffer_->refCount == 0) {
    std::free(buffer_->storage);
    std::free(buffer_);
  }
  buffer_ = nullptr;
}
