// The video and audio sample-entry parsers and the audio steps of the
// track-completion step.
#pragma once

#include <cstdint>

#include "box/box_span.h"
#include "box/parser_state.h"

// `entry` is the whole entry box, from the first byte of its size field; the
// cursor stands at offset 16 of it.

TrackOutcome ParseVideoEntry(ParserState& parser, Mp4Track& track, TrackScratch& scratch,
                             const BoxSpan& entry);
TrackOutcome ParseAudioEntry(ParserState& parser, Mp4Track& track, TrackScratch& scratch,
                             const BoxSpan& entry);

// A later sample description of the track's own type, with the cursor at
// offset 16 of it: keeps its parameter sets for frame reading when the codec
// has them (the first description's from the track's private data).
TrackOutcome KeepEntryParameterSets(ParserState& parser, Mp4Track& track, TrackScratch& scratch,
                                    const BoxSpan& entry, uint32_t entryType);

// Completion steps, each doing nothing for other codec tags.
TrackOutcome RegroupAudioPackets(ParserState& parser, Mp4Track& track, TrackScratch& scratch);  // "QDM2", "Qmp3"
TrackOutcome RegroupUncompressedAudio(ParserState& parser, Mp4Track& track, TrackScratch& scratch);  // PCM
TrackOutcome SetUpVorbis(ParserState& parser, Mp4Track& track);  // "vorb"
