// The one big-endian reader of box data: a 2048-byte window over the host's
// byte source, or a cursor over a buffer in memory (inflated movie headers).
// Reads report success as booleans; a failed read leaves the cursor after the
// bytes it did consume.
#pragma once

#include <cstdint>

#include "box/shared_bytes.h"

struct IByteSource;

// Positions come from file data; a sum past the top of the range stays at the
// top, where every read reports end of data, rather than wrapping to the start.
inline uint64_t AddClamped(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

class ByteCursor {
 public:
  static constexpr uint32_t kWindowSize = 2048;

  // Reads from the source (may be null: every read then reports end of data).
  // Returns false only when the window storage cannot be obtained.
  bool AttachSource(IByteSource* source);
  // Reads from the buffer; positions are offsets into it.
  void AttachBuffer(const ByteBufferRef& buffer);

  int32_t ReadU8();  // -1 at end of data
  bool ReadBE16(uint32_t& value);
  bool ReadBE24(uint32_t& value);
  bool ReadBE32(uint32_t& value) {
    // Most reads lie inside the window: four bytes at once.
    if (count_ - index_ >= 4) {
      const uint8_t* p = window_.Data() + index_;
      value = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
      index_ += 4;
      return true;
    }
    return ReadBE(4, value);
  }
  bool ReadBE64(uint64_t& value);
  // False for a negative count, or when fewer than `count` bytes could be read.
  bool ReadBytes(void* destination, int32_t count);
  // Neither reads; positions past the end of a memory buffer stop at its end.
  void Skip(uint64_t count);
  void Seek(uint64_t position);
  uint64_t Position() const { return windowStart_ + index_; }

  IByteSource* Source() const { return source_; }

  // Copies what the window over the source holds of the first of the `count`
  // bytes at source `position`, and returns how many it copied. A window that
  // is empty or used up is loaded at the cursor first when `position` lies in
  // its reach: the read the next one makes anyway. No other read; 0 over a
  // memory buffer.
  uint32_t CopyNear(uint64_t position, void* destination, uint32_t count);

  // What the source's reads have shown of its data, in source positions:
  // every byte before HeldEnd() is there, and none at or after EndBound()
  // (where a read delivered fewer bytes than asked; UINT64_MAX while none
  // has). Kept while the same source is attached again.
  uint64_t HeldEnd() const { return heldEnd_; }
  uint64_t EndBound() const { return endBound_; }

 private:
  bool Refill();
  void NoteDelivery(uint64_t position, uint32_t asked, uint32_t delivered);
  bool ReadBE(int bytes, uint32_t& value);  // 1 to 4 bytes

  ByteBufferRef window_;
  uint64_t windowStart_ = 0;
  uint32_t index_ = 0;
  uint32_t count_ = 0;
  IByteSource* source_ = nullptr;  // not owned
  IByteSource* knownSource_ = nullptr;  // the source HeldEnd and EndBound describe
  uint64_t heldEnd_ = 0;
  uint64_t endBound_ = UINT64_MAX;
};
