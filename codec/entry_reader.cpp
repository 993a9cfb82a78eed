#include "codec/entry_reader.h"

#include <cstdint>
#include <new>

#include "box/box_reader.h"

uint64_t EntryBytesLeft(const ByteCursor& cursor, const SampleEntryBounds& entry) {
  const uint64_t position = cursor.Position();
  return position < entry.end ? entry.end - position : 0;
}

SampleEntryBounds PayloadBounds(const ByteCursor& cursor, const SampleEntryBounds& entry, uint64_t payloadSize) {
  const uint64_t left = EntryBytesLeft(cursor, entry);
  const uint64_t position = cursor.Position();
  return SampleEntryBounds{position, position + (payloadSize < left ? payloadSize : left)};
}

bool FindEntryChild(ByteCursor& cursor, const SampleEntryBounds& entry, uint32_t type, uint64_t& payloadSize) {
  uint64_t budget = EntryBytesLeft(cursor, entry);
  if (!FindChildBox(cursor, budget, type)) return false;
  payloadSize = budget;
  return true;
}

bool FindEntryOrWaveChild(ByteCursor& cursor, const SampleEntryBounds& entry, uint32_t type, uint64_t& payloadSize) {
  const uint64_t children = cursor.Position();
  if (FindEntryChild(cursor, entry, type, payloadSize)) return true;
  cursor.Seek(children);
  uint64_t waveSize = 0;
  if (!FindEntryChild(cursor, entry, FourCC("wave"), waveSize)) return false;
  return FindEntryChild(cursor, PayloadBounds(cursor, entry, waveSize), type, payloadSize);
}

bool ReadPayloadBytes(ByteCursor& cursor, uint32_t count, SharedBytesRef& out) {
  ByteBufferRef stored;
  if (!ReadGrowingBytes(cursor, count, stored)) return false;
  SharedBytes* bytes = SharedBytesCreateCopy(stored.Data(), count);
  // The bytes were there, so a failure here is a true lack of memory.
  if (!bytes) throw std::bad_alloc();
  out = SharedBytesRef::Adopt(bytes);
  return true;
}

TrackOutcome CopyEntryPayload(ByteCursor& cursor, const SampleEntryBounds& entry, uint64_t payloadSize,
                              SharedBytesRef& out) {
  if (payloadSize > EntryBytesLeft(cursor, entry) || payloadSize > INT32_MAX) return TrackOutcome::Dropped;
  if (!ReadPayloadBytes(cursor, static_cast<uint32_t>(payloadSize), out)) return TrackOutcome::Fatal;
  return TrackOutcome::Kept;
}

TrackOutcome CopyRequiredChild(OpenContext& parser, const SampleEntryBounds& entry, uint32_t type,
                               const char* missingMessage, SharedBytesRef& out) {
  uint64_t payloadSize = 0;
  if (!FindEntryChild(parser.cursor, entry, type, payloadSize)) {
    if (!missingMessage) return TrackOutcome::Dropped;
    parser.ReportError(missingMessage);
    return TrackOutcome::Fatal;
  }
  return CopyEntryPayload(parser.cursor, entry, payloadSize, out);
}
