#include "box/box_reader.h"

#include <algorithm>

namespace {

constexpr uint32_t kUuid = FourCC("uuid");
// No more than a window is asked for before the bytes are seen to be there.
constexpr uint32_t kFirstReadBlock = ByteCursor::kWindowSize;

}  // namespace

bool ReadBoxHeader(ByteCursor& cursor, BoxHeader& header) {
  header.payloadSize = 0;
  header.undersized = false;
  uint64_t start = cursor.Position();
  uint32_t size32 = 0;
  if (!cursor.ReadBE32(size32) || !cursor.ReadBE32(header.type)) return false;
  uint64_t size = size32;
  if (size32 == 1 && !cursor.ReadBE64(size)) return false;
  if (header.type == kUuid) {
    uint8_t scratch[16];
    if (!cursor.ReadBytes(header.extendedType ? header.extendedType : scratch, 16)) return false;
  }
  // A size of 0 means an empty box here, not one running to the end of the file.
  if (size == 0) return true;
  uint64_t headerLength = cursor.Position() - start;
  // A box smaller than its own header, or one ending past the top of the
  // position range, would send a walk backwards; it gets no payload and the
  // flag tells walks to stop at it.
  if (size < headerLength || size > UINT64_MAX - start) {
    header.undersized = true;
    return true;
  }
  header.payloadSize = size - headerLength;
  return true;
}

bool ReadGrowingBytes(ByteCursor& cursor, uint32_t length, ByteBufferRef& buffer) {
  if (length > INT32_MAX) return false;
  buffer.Reset();
  if (!buffer.Reserve(std::min(length, kFirstReadBlock))) return false;
  uint32_t done = 0;
  while (done < length) {
    const uint32_t target = static_cast<uint32_t>(std::min<uint64_t>(length, std::max<uint64_t>(kFirstReadBlock, 2ull * done)));
    if (!buffer.Reserve(target)) return false;
    if (!cursor.ReadBytes(buffer.Data() + done, static_cast<int32_t>(target - done))) return false;
    done = target;
    buffer.SetLength(done);
  }
  return true;
}

bool ReadFullBoxHeader(ByteCursor& cursor, uint8_t& version, uint32_t& flags) {
  int32_t byte = cursor.ReadU8();
  if (byte < 0) return false;
  version = static_cast<uint8_t>(byte);
  return cursor.ReadBE24(flags);
}

bool ReadEditEntry(ByteCursor& cursor, uint8_t version, uint64_t& segmentDuration, int64_t& mediaTime,
                   uint32_t& rate) {
  if (version == 1) {
    uint64_t time = 0;
    if (!cursor.ReadBE64(segmentDuration) || !cursor.ReadBE64(time)) return false;
    mediaTime = static_cast<int64_t>(time);
  } else {
    uint32_t duration = 0;
    uint32_t time = 0;
    if (!cursor.ReadBE32(duration) || !cursor.ReadBE32(time)) return false;
    segmentDuration = duration;
    mediaTime = static_cast<int32_t>(time);
  }
  uint32_t integer = 0;
  uint32_t fraction = 0;
  if (!cursor.ReadBE16(integer) || !cursor.ReadBE16(fraction)) return false;
  rate = (integer << 16) | fraction;
  return true;
}

bool ReadBoxRecord(ByteCursor& cursor, BoxRecord& record) {
  uint32_t top = 0;
  uint32_t left = 0;
  uint32_t bottom = 0;
  uint32_t right = 0;
  if (!cursor.ReadBE16(top) || !cursor.ReadBE16(left) || !cursor.ReadBE16(bottom) || !cursor.ReadBE16(right))
    return false;
  record.left = static_cast<int16_t>(left);
  record.top = static_cast<int16_t>(top);
  record.right = static_cast<int16_t>(right);
  record.bottom = static_cast<int16_t>(bottom);
  return true;
}

bool ReadRgba(ByteCursor& cursor, uint32_t& rgba) {
  uint8_t bytes[4];
  if (!cursor.ReadBytes(bytes, 4)) return false;
  rgba = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  return true;
}

BoxWalk::BoxWalk(ByteCursor& cursor, const BoxSpan& span)
    : cursor_(cursor), span_(span), child_{span.start, span.start} {}

bool BoxWalk::Next(BoxHeader& child) {
  if (done_) return false;
  cursor_.Seek(child_.end);
  // Every child ends at least a header further on, so the walk always moves
  // forward and ends.
  done_ = cursor_.Position() >= span_.end || !ReadBoxHeader(cursor_, child) || child.undersized;
  if (done_) return false;
  child_ = PayloadSpan(cursor_, child);
  return true;
}

bool BoxWalk::NextOfType(uint32_t type, BoxHeader& child) {
  while (Next(child))
    if (child.type == type) return true;
  return false;
}

bool FindChildBox(ByteCursor& cursor, const BoxSpan& span, uint32_t type, uint64_t& payloadSize) {
  BoxWalk walk(cursor, BoxSpan{cursor.Position(), span.end});
  BoxHeader child;
  if (!walk.NextOfType(type, child)) return false;
  payloadSize = child.payloadSize;
  return true;
}
