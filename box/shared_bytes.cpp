/*
 * Implements two kinds of counted byte storage. Shared bytes are one allocation with a fixed
 * length and an atomic count; byte buffers keep a header apart from storage that can grow, so
 * growth may move the data but not the header.
 */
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
  // The release half publishes this thread's writes and the acquire half lets the last owner see
  // them before freeing.
  if (__atomic_sub_fetch(&bytes->refCount, 1, __ATOMIC_ACQ_REL) == 0) std::free(bytes);
}

// Buffers belong to one thread at a time: plain counts.
void ByteBufferAddRef(ByteBuffer* buffer) { ++buffer->refCount; }

void ByteBufferRelease(ByteBuffer* buffer) {
  if (--buffer->refCount != 0) return;
  std::free(buffer->storage);
  std::free(buffer);
}

// The first call creates the header with a count of 1, held by this reference. Its null storage
// makes realloc act as malloc.
bool ByteBufferRef::Reserve(uint32_t bytes) {
  if (!target_) {
    target_ = static_cast<ByteBuffer*>(std::malloc(sizeof(ByteBuffer)));
    if (!target_) return false;
    *target_ = ByteBuffer{1, 0, 0, nullptr};
  }
  if (bytes <= target_->capacity) return true;
  void* storage = std::realloc(target_->storage, bytes);
  // A failed realloc leaves the old block allocated, so storage and capacity must stay unchanged
  // here.
  if (!storage) return false;
  target_->storage = static_cast<uint8_t*>(storage);
  target_->capacity = bytes;
  return true;
}

bool ByteBufferRef::Append(const void* bytes, uint32_t count) {
  uint32_t used = Length();
  // Guards the 32-bit sum: 4294967290 used plus 10 would wrap to 4, and the copy would overrun the
  // storage.
  if (count > UINT32_MAX - used) return false;
  if (!Reserve(used + count)) return false;
  if (count) std::memcpy(target_->storage + used, bytes, count);
  target_->length = used + count;
  return true;
}
