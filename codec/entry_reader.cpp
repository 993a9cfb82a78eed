/*
 * Finds a codec's configuration box inside a sample entry and copies its payload into shared
 * bytes. A successful search leaves the cursor on the payload and the copy starts from there, so
 * nothing may move the cursor between the two.
 */
#include "codec/entry_reader.h"

#include <cstdint>
#include <new>

#include "box/box_reader.h"

bool FindEntryOrWaveChild(ByteCursor& cursor, const BoxSpan& entry, uint32_t type, uint64_t& payloadSize) {
  const uint64_t children = cursor.Position();
  if (FindChildBox(cursor, entry, type, payloadSize)) return true;
  // The failed search has moved the cursor, so without this a "wave" box already passed would be
  // missed.
  cursor.Seek(children);
  uint64_t waveSize = 0;
  if (!FindChildBox(cursor, entry, FourCC("wave"), waveSize)) return false;
  return FindChildBox(cursor, entry.Child(cursor, waveSize), type, payloadSize);
}

bool ReadPayloadBytes(ByteCursor& cursor, uint32_t count, SharedBytesRef& out) {
  ByteBufferRef stored;
  // `out` is assigned only at the end, so a short read leaves its old value.
  if (!ReadGrowingBytes(cursor, count, stored)) return false;
  SharedBytes* bytes = SharedBytesCreateCopy(stored.Data(), count);
  // The bytes were there, so a failure here is a true lack of memory.
  if (!bytes) throw std::bad_alloc();
  out = SharedBytesRef::Adopt(bytes);
  return true;
}

TrackOutcome CopyEntryPayload(ByteCursor& cursor, const BoxSpan& entry, uint64_t payloadSize,
                              SharedBytesRef& out) {
  // Checked before reading, so a payload claiming 40 bytes with 30 left in the entry costs only
  // this track; the INT32_MAX limit also keeps the narrowing cast below lossless.
  if (payloadSize > entry.BytesLeft(cursor) || payloadSize > INT32_MAX) return TrackOutcome::Dropped;
  if (!ReadPayloadBytes(cursor, static_cast<uint32_t>(payloadSize), out)) return TrackOutcome::Fatal;
  return TrackOutcome::Kept;
}

TrackOutcome CopyRequiredChild(OpenContext& parser, const BoxSpan& entry, uint32_t type,
                               const char* missingMessage, SharedBytesRef& out) {
  uint64_t payloadSize = 0;
  // Searches direct children only, not those inside "wave".
  if (!FindChildBox(parser.cursor, entry, type, payloadSize)) {
    if (!missingMessage) return TrackOutcome::Dropped;
    parser.ReportError(missingMessage);
    return TrackOutcome::Fatal;
  }
  return CopyEntryPayload(parser.cursor, entry, payloadSize, out);
}
