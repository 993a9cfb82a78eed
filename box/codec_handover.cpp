// Where the box walk hands over to codec/ and subtitle/ (see the header).
#include "box/codec_handover.h"

#include <cstring>

#include "box/box_reader.h"
#include "box/sample_description.h"
#include "box/track_completion.h"
#include "codec/audio_entry.h"
#include "codec/audio_regroup.h"
#include "codec/video_entry.h"
#include "codec/vorbis_private.h"
#include "subtitle/timed_text_setup.h"
#include "subtitle/vobsub.h"

namespace {

// Reads an entry's header and data reference, leaving the cursor at offset
// 16 of the entry. Media in another file cannot be read from this source.
TrackOutcome ReadEntryHeader(OpenContext& parser, const TrackScratch& scratch, BoxSpan& entry, uint32_t& type) {
  ByteCursor& cursor = parser.cursor;
  entry.start = cursor.Position();
  BoxHeader header;
  if (!ReadBoxHeader(cursor, header)) return TrackOutcome::Fatal;
  entry.end = PayloadSpan(cursor, header).end;
  type = header.type;
  uint32_t dataReferenceIndex = 0;
  cursor.Skip(6);
  if (!cursor.ReadBE16(dataReferenceIndex)) return TrackOutcome::Fatal;
  return CheckDataReference(parser, scratch, dataReferenceIndex);
}

TrackOutcome DropForEntryCount(OpenContext& parser) {
  parser.ReportError("number of entries in stsd != 1");
  return TrackOutcome::Dropped;
}

TrackOutcome ParseFirstEntry(OpenContext& parser, Mp4Track& track, TrackScratch& scratch, const BoxSpan& entry) {
  switch (track.handlerType) {
    case FourCC("soun"):
      return ParseAudioEntry(parser, track, scratch, entry);
    case FourCC("vide"):
      return ParseVideoEntry(parser, track, scratch, entry);
    case FourCC("subp"):
      return ReadSubtitleEntry(parser, track, entry);
    default:
      // Hint, timecode, metadata and other tracks carry nothing to play.
      return TrackOutcome::Dropped;
  }
}

// With the extensions on, a track may have several entries of one type (an
// encoder that changed its parameter sets, a clear entry beside an encrypted
// one): the first describes the track, the others must lie in the box, share
// its type and be in this file.
TrackOutcome ReadFurtherEntries(OpenContext& parser, Mp4Track& track, TrackScratch& scratch, uint32_t count,
                                uint32_t firstType, uint64_t firstEnd, const BoxSpan& box) {
  uint64_t next = firstEnd;
  for (uint32_t i = 1; i < count; ++i) {
    if (next > box.end || box.end - next < 16) return DropForEntryCount(parser);
    parser.cursor.Seek(next);
    BoxSpan entry;
    uint32_t type = 0;
    TrackOutcome outcome = ReadEntryHeader(parser, scratch, entry, type);
    if (outcome != TrackOutcome::Kept) return outcome;
    if (type != firstType || entry.end > box.end || entry.end <= next) return DropForEntryCount(parser);
    outcome = KeepEntryParameterSets(parser, track, scratch, entry, type);
    if (outcome != TrackOutcome::Kept) return outcome;
    next = entry.end;
  }
  return TrackOutcome::Kept;
}

}  // namespace

TrackOutcome ParseSampleEntries(OpenContext& parser, Mp4Track& track, TrackScratch& scratch, uint32_t count,
                                const BoxSpan& box) {
  if (track.handlerType == FourCC("text")) return ReadTimedTextEntries(parser, track, scratch, count);
  if (count != 1 && !parser.extensions) return DropForEntryCount(parser);

  BoxSpan entry;
  uint32_t type = 0;
  const TrackOutcome header = ReadEntryHeader(parser, scratch, entry, type);
  if (header != TrackOutcome::Kept) return header;
  track.codecTag = type;
  const TrackOutcome outcome = ParseFirstEntry(parser, track, scratch, entry);
  if (count == 1 || outcome != TrackOutcome::Kept) return outcome;
  return ReadFurtherEntries(parser, track, scratch, count, type, entry.end, box);
}

TrackOutcome CompleteTrack(OpenContext& parser, Mp4Track& track, TrackScratch& scratch) {
  if (!CheckTrackTables(track, scratch)) return TrackOutcome::Dropped;
  TrackOutcome outcome = RegroupAudioPackets(parser, track, scratch);
  if (outcome != TrackOutcome::Kept) return outcome;
  if (!ExpandChunkRuns(parser, track, scratch)) return TrackOutcome::Fatal;
  if (track.language[0] == 0) std::memcpy(track.language, "und", 4);
  outcome = RegroupUncompressedAudio(parser, track, scratch);
  if (outcome != TrackOutcome::Kept) return outcome;
  outcome = BuildVobSubHeader(parser, track);
  if (outcome != TrackOutcome::Kept) return outcome;
  return SetUpVorbis(parser, track);
}
