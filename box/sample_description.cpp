// The sample description box: one entry per track (any number for timed
// text), checked and handed to the entry parser of the track's handler.
#include "box/track_parts.h"
#include "codec/sample_entries.h"
#include "subtitle/timed_text_setup.h"
#include "subtitle/vobsub.h"

namespace {

TrackOutcome ParseSampleEntry(ParserState& parser, Mp4Track& track, TrackScratch& scratch,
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

}  // namespace

TrackOutcome CheckDataReference(ParserState& parser, const TrackScratch& scratch, uint32_t index) {
  // A bad index (phone cameras write "mett" entries without their reserved
  // bytes) spoils this track only; the others are still worth playing.
  if (index == 0 || index > scratch.dataReferences.size()) {
    parser.ReportError("invalid data_reference_index in stsd.");
    return TrackOutcome::Dropped;
  }
  // Media in another file cannot be read from this source.
  return scratch.dataReferences[index - 1] ? TrackOutcome::Kept : TrackOutcome::Dropped;
}

TrackOutcome ReadSampleDescriptions(ParserState& parser, Mp4Track& track, TrackScratch& scratch) {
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
  if (count != 1) {
    parser.ReportError("number of entries in stsd != 1");
    return TrackOutcome::Dropped;
  }

  SampleEntryBounds bounds;
  bounds.start = cursor.Position();
  BoxHeader entry;
  if (!ReadBoxHeader(cursor, entry)) return TrackOutcome::Fatal;
  bounds.end = cursor.Position() + entry.payloadSize;
  track.codecTag = entry.type;
  uint32_t dataReferenceIndex = 0;
  cursor.Skip(6);
  if (!cursor.ReadBE16(dataReferenceIndex)) return TrackOutcome::Fatal;
  const TrackOutcome reference = CheckDataReference(parser, scratch, dataReferenceIndex);
  if (reference != TrackOutcome::Kept) return reference;
  return ParseSampleEntry(parser, track, scratch, bounds);
}
