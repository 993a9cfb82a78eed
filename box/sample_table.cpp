#include "box/sample_table.h"

#include <algorithm>
#include <vector>

#include "box/box_reader.h"
#include "box/sample_description.h"
#include "box/track_box.h"

namespace {

// Tables grow towards their count as entries arrive, from a small first
// block and doubling, so a box that claims more entries than the file holds
// costs no more memory than what was read, and nothing is read ahead to find
// out. A table whose count is all there ends sized exactly to it.
constexpr size_t kFirstBlock = 64;

template <typename Entry>
void AppendEntry(std::vector<Entry>& table, const Entry& entry, uint32_t count) {
  if (table.size() == table.capacity())
    table.reserve(std::min<size_t>(count, std::max(kFirstBlock, 2 * table.size())));
  table.push_back(entry);
}

// Reads `count` entries of `entryBytes` bytes each with read(entry). A count
// the rest of `box` cannot hold is refused before anything is read.
template <typename Entry, typename Read>
bool ReadTable(ByteCursor& cursor, const BoxSpan& box, uint32_t count, uint32_t entryBytes, std::vector<Entry>& table,
               Read read) {
  if (!box.Holds(cursor, count, entryBytes)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    Entry entry{};
    if (!read(entry)) return false;
    AppendEntry(table, entry, count);
  }
  return true;
}

// A second table box is refused once the first one filled its table.
bool RefuseDuplicate(OpenContext& parser, bool filled, const char* message) {
  if (filled) parser.ReportError(message);
  return filled;
}

bool ReadFullBoxAndCount(ByteCursor& cursor, uint32_t& count) {
  uint8_t version = 0;
  uint32_t flags = 0;
  return ReadFullBoxHeader(cursor, version, flags) && cursor.ReadBE32(count);
}

bool ReadTimeRuns(ByteCursor& cursor, const BoxSpan& box, std::vector<TimeRun>& runs, uint64_t* total) {
  uint32_t count = 0;
  if (!ReadFullBoxAndCount(cursor, count)) return false;
  return ReadTable(cursor, box, count, 8, runs, [&](TimeRun& run) {
    if (!cursor.ReadBE32(run.count) || !cursor.ReadBE32(run.delta)) return false;
    if (total) {
      const uint64_t product = uint64_t{run.count} * run.delta;
      *total = AddClamped(*total, product);
    }
    return true;
  });
}

bool ReadChunkRuns(ByteCursor& cursor, const BoxSpan& box, std::vector<ChunkRun>& runs) {
  uint32_t count = 0;
  if (!ReadFullBoxAndCount(cursor, count)) return false;
  return ReadTable(cursor, box, count, 12, runs, [&](ChunkRun& run) {
    return cursor.ReadBE32(run.firstChunk) && cursor.ReadBE32(run.samplesPerChunk) &&
           cursor.ReadBE32(run.descriptionIndex);
  });
}

bool ReadChunkOffsets(ByteCursor& cursor, const BoxSpan& box, bool wide, std::vector<ChunkEntry>& chunks) {
  uint32_t count = 0;
  if (!ReadFullBoxAndCount(cursor, count)) return false;
  return ReadTable(cursor, box, count, wide ? 8 : 4, chunks, [&](ChunkEntry& chunk) {
    if (wide) return cursor.ReadBE64(chunk.offset);
    uint32_t offset = 0;
    if (!cursor.ReadBE32(offset)) return false;
    chunk.offset = offset;
    return true;
  });
}

bool ReadSampleSizes(ByteCursor& cursor, const BoxSpan& box, Mp4Track& track) {
  uint8_t version = 0;
  uint32_t flags = 0;
  uint32_t size = 0;
  uint32_t count = 0;
  if (!ReadFullBoxHeader(cursor, version, flags) || !cursor.ReadBE32(size) || !cursor.ReadBE32(count))
    return false;
  track.sampleCount = count;
  if (size != 0) {
    // One entry: every sample has this size.
    track.sampleSizes.assign(1, size);
    return true;
  }
  return ReadTable(cursor, box, count, 4, track.sampleSizes, [&](uint32_t& entry) { return cursor.ReadBE32(entry); });
}

// Four-bit sizes: two samples per byte, the earlier in the high nibble; an odd
// count leaves the last low nibble as padding.
bool ReadNibbleSizes(ByteCursor& cursor, const BoxSpan& box, uint32_t count, std::vector<uint32_t>& sizes) {
  if (!box.Holds(cursor, count / 2 + count % 2, 1)) return false;
  for (uint32_t i = 0; i < count; i += 2) {
    const int32_t byte = cursor.ReadU8();
    if (byte < 0) return false;
    AppendEntry(sizes, static_cast<uint32_t>(byte >> 4), count);
    if (i + 1 < count) AppendEntry(sizes, static_cast<uint32_t>(byte & 15), count);
  }
  return true;
}

bool ReadCompactSampleSizes(OpenContext& parser, const BoxSpan& box, Mp4Track& track) {
  ByteCursor& cursor = parser.cursor;
  uint8_t version = 0;
  uint32_t flags = 0;
  if (!ReadFullBoxHeader(cursor, version, flags)) return false;
  cursor.Skip(3);
  const int32_t fieldSize = cursor.ReadU8();
  uint32_t count = 0;
  if (fieldSize < 0 || !cursor.ReadBE32(count)) return false;
  track.sampleCount = count;
  switch (fieldSize) {
    case 4:
      return ReadNibbleSizes(cursor, box, count, track.sampleSizes);
    case 8:
      return ReadTable(cursor, box, count, 1, track.sampleSizes, [&](uint32_t& entry) {
        const int32_t byte = cursor.ReadU8();
        entry = static_cast<uint32_t>(byte);
        return byte >= 0;
      });
    case 16:
      return ReadTable(cursor, box, count, 2, track.sampleSizes,
                       [&](uint32_t& entry) { return cursor.ReadBE16(entry); });
    default:
      parser.ReportError("invalid field_size in stz2.");
      return false;
  }
}

bool ReadSyncSamples(ByteCursor& cursor, const BoxSpan& box, std::vector<uint32_t>& syncSamples) {
  uint32_t count = 0;
  if (!ReadFullBoxAndCount(cursor, count)) return false;
  // No entries: only the first sample is a sync sample.
  if (count == 0) {
    syncSamples.assign(1, 0);
    return true;
  }
  return ReadTable(cursor, box, count, 4, syncSamples, [&](uint32_t& entry) {
    if (!cursor.ReadBE32(entry)) return false;
    entry -= 1;  // 1-based in the file
    return true;
  });
}

// One table box; false fails the parse.
bool ReadTableBox(OpenContext& parser, Mp4Track& track, TrackScratch& scratch, uint32_t type, const BoxSpan& box) {
  ByteCursor& cursor = parser.cursor;
  switch (type) {
    case FourCC("stts"):
      return !RefuseDuplicate(parser, !track.timeToSample.empty(), "duplicate stts.") &&
             ReadTimeRuns(cursor, box, track.timeToSample, &track.sampleTimeTotal);
    case FourCC("ctts"):
      return !RefuseDuplicate(parser, !track.compositionOffsets.empty(), "duplicate ctts.") &&
             ReadTimeRuns(cursor, box, track.compositionOffsets, nullptr);
    case FourCC("stsc"):
      return !RefuseDuplicate(parser, !scratch.chunkRuns.empty(), "duplicate stsc.") &&
             ReadChunkRuns(cursor, box, scratch.chunkRuns);
    case FourCC("stco"):
    case FourCC("co64"):
      return !RefuseDuplicate(parser, !track.chunks.empty(), "duplicate stco/co64.") &&
             ReadChunkOffsets(cursor, box, type == FourCC("co64"), track.chunks);
    case FourCC("stsz"):
      return !RefuseDuplicate(parser, !track.sampleSizes.empty(), "duplicate stsz/stz2.") &&
             ReadSampleSizes(cursor, box, track);
    case FourCC("stz2"):
      return !RefuseDuplicate(parser, !track.sampleSizes.empty(), "duplicate stsz/stz2.") &&
             ReadCompactSampleSizes(parser, box, track);
    case FourCC("stss"):
      return !RefuseDuplicate(parser, !track.syncSamples.empty(), "duplicate stss.") &&
             ReadSyncSamples(cursor, box, track.syncSamples);
    default:
      return true;
  }
}

}  // namespace

TrackOutcome ParseSampleTable(OpenContext& parser, Mp4Track& track, TrackScratch& scratch, const BoxSpan& payload) {
  return WalkTrackBoxes(parser.cursor, payload, [&](const BoxHeader& child, const BoxSpan& childSpan) {
    if (child.type == FourCC("stsd")) return ReadSampleDescriptions(parser, track, scratch, childSpan);
    return KeptUnlessFailed(ReadTableBox(parser, track, scratch, child.type, childSpan));
  });
}
