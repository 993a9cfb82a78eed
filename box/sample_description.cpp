// The sample description box: its entry count, and the data reference an
// entry names.
#include "box/sample_description.h"

#include "box/box_reader.h"
#include "box/codec_handover.h"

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

TrackOutcome ReadSampleDescriptions(OpenContext& parser, Mp4Track& track, TrackScratch& scratch, const BoxSpan& box) {
  ByteCursor& cursor = parser.cursor;
  uint8_t version = 0;
  uint32_t flags = 0;
  uint32_t count = 0;
  if (!ReadFullBoxHeader(cursor, version, flags) || !cursor.ReadBE32(count)) return TrackOutcome::Fatal;
  if (count == 0) {
    parser.ReportError("no sample descriptions in track header");
    return TrackOutcome::Dropped;
  }
  return ParseSampleEntries(parser, track, scratch, count, box);
}
