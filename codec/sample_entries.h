// The video and audio sample-entry parsers and the audio steps of the
// track-completion step.
#pragma once

#include <cstdint>

#include "box/open_context.h"

// Where the entry box lies: `start` is the first byte of its size field, `end`
// the byte after it. The cursor stands at offset 16 of the entry.
struct SampleEntryBounds {
  uint64_t start = 0;
  uint64_t end = 0;
};

TrackOutcome ParseVideoEntry(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                             const SampleEntryBounds& entry);
TrackOutcome ParseAudioEntry(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                             const SampleEntryBounds& entry);

// A later sample description of the track's own type, with the cursor at
// offset 16 of it: keeps its parameter sets for frame reading when the codec
// has them (the first description's from the track's private data).
TrackOutcome KeepEntryParameterSets(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                                    const SampleEntryBounds& entry, uint32_t entryType);

// Completion steps, each doing nothing for other codec tags.
TrackOutcome RegroupAudioPackets(OpenContext& parser, Mp4Track& track, TrackScratch& scratch);  // "QDM2", "Qmp3"
TrackOutcome RegroupUncompressedAudio(OpenContext& parser, Mp4Track& track, TrackScratch& scratch);  // PCM
TrackOutcome SetUpVorbis(OpenContext& parser, Mp4Track& track);  // "vorb"
