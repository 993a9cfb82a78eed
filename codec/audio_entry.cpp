#include "codec/sample_entries.h"

TrackOutcome ParseAudioEntry(ParserState&, Mp4Track&, TrackScratch&, const SampleEntryBounds&) {
  return TrackOutcome::Dropped;
}
TrackOutcome RegroupAudioPackets(ParserState&, Mp4Track&, TrackScratch&) { return TrackOutcome::Kept; }
TrackOutcome RegroupUncompressedAudio(ParserState&, Mp4Track&, TrackScratch&) { return TrackOutcome::Kept; }
TrackOutcome SetUpVorbis(ParserState&, Mp4Track&) { return TrackOutcome::Kept; }
