// The sample description box: one entry per track (any number for timed
// text), checked and handed to the entry parser of the track's handler.
#include "box/track_parts.h"
#include "codec/sample_entries.h"
#include "subtitle/timed_text_setup.h"
#include "subtitle/vobsub.h"

namespace {

TrackOutcome ParseSampleEntry(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                              const SampleEntryBounds& entry) {
  switch (track.handlerType) {
    case FourCC("soun"):
      return ParseAudioEntry(parser, track, scratch, entry);
    case FourCC("vide"):
      return ParseVideoEntry(parser, track, scratch, entry);
    case FourCC("subp"):
      return ReadSubtitleEntry(parser, track, entry.end);
    default:
      // Hint, timecode, metadata and other tracks carry nothing to play.
      return TrackOutcome::Dropped;
  }
}

// Reads an entry's header and data reference, leaving the cursor at offset
// 16 of the entry. Media in another file cannot be read from this source.
TrackOutcome ReadEntryHeader(OpenContext& parser, const TrackScratch& scratch, SampleEntryBounds& bounds,
                             uint32_t& type) {
  ByteCursor& cursor = parser.cursor;
  bounds.start = cursor.Position();
  BoxHeader entry;
  if (!ReadBoxHeader(cursor, entry)) return TrackOutcome::Fatal;
  bounds.end = cursor.Position() + entry.payloadSize;
  type = entry.type;
  uint32_t dataReferenceIndex = 0;
  cursor.Skip(6);
  if (!cursor.ReadBE16(dataReferenceIndex)) return TrackOutcome::Fatal;
  return CheckDataReference(parser, scratch, dataReferenceIndex);
}

TrackOutcome DropForEntryCount(OpenContext& parser) {
  parser.ReportError("number of entries in stsd != 1");
  return TrackOutcome::Dropped;
}

// With the extensions on, a track may have several entries of one type (an
// encoder that changed its parameter sets, a clear entry beside an encrypted
// one): the first describes the track, the others must lie in the box, share
// its type and be in this file.
TrackOutcome ReadFurtherEntries(OpenContext& parser, Mp4Track& track, TrackScratch& scratch, uint32_t count,
                                uint32_t firstType, uint64_t firstEnd, uint64_t boxEnd) {
  uint64_t next = firstEnd;
  for (uint32_t i = 1; i < count; ++i) {
    if (next > boxEnd || boxEnd - next < 16) return DropForEntryCount(parser);
    parser.cursor.Seek(next);
    SampleEntryBounds bounds;
    uint32_t type = 0;
    TrackOutcome outcome = ReadEntryHeader(parser, scratch, bounds, type);
    if (outcome != TrackOutcome::Kept) return outcome;
    if (type != firstType || bounds.end > boxEnd || bounds.end <= next) return DropForEntryCount(parser);
    outcome = KeepEntryParameterSets(parser, track, scratch, bounds, type);
    if (outcome != TrackOutcome::Kept) return outcome;
    next = bounds.end;
  }
  return TrackOutcome::Kept;
}

}  // namespace

TrackOutcome CheckDataReference(OpenContext& parser, const TrackScratch& scratch, uint32_t index) {
  // A bad index (phone cameras write "mett" entries without their reserved
  // bytes) spoils this track only; the others are still worth playing.
  if (index == 0 || index > scratch.dataReferences.size()) {
    parser.ReportError("invalid data_reference_index in stsd.");
    return TrackOutcome::Dropped;
  }
  // Media in another file cannot be read from this source.
  return scratch.dataReferences[index - 1] ? TrackOutcome::Kept : TrackOutcome::Dropped;
}

TrackOutcome ReadSampleDescriptions(OpenContext& parser, Mp4Track& track, TrackScratch& scratch, uint64_t boxEnd) {
  ByteCursor& cursor = parser.cursor;
  uint8_t version = 0;
  uint32_t flags = 0;
  uint32_t count = 0;
  if (!ReadFullBoxHeader(cursor, version, flags) || !cursor.ReadBE32(count)) return TrackOutcome::Fatal;
  if (count == 0) {
    parser.ReportError("no sample descriptions in track header");
    return TrackOutcome::Dropped;
  }
  if (track.handlerType == FourCC("text")) return ReadTimedTextEntries(parser, track, scratch, count);
  if (count != 1 && !parser.extensions) return DropForEntryCount(parser);

  SampleEntryBounds bounds;
  uint32_t type = 0;
  const TrackOutcome header = ReadEntryHeader(parser, scratch, bounds, type);
  if (header != TrackOutcome::Kept) return header;
  track.codecTag = type;
  const TrackOutcome outcome = ParseSampleEntry(parser, track, scratch, bounds);
  if (count == 1 || outcome != TrackOutcome::Kept) return outcome;
  return ReadFurtherEntries(parser, track, scratch, count, type, bounds.end, boxEnd);
}
