// The audio sample entries known only with the "Extensions" setting on:
// today's compressed codecs, and the uncompressed kinds of pcm_entry.h.
#pragma once

#include <cstdint>

#include "codec/audio_entry.h"

// An entry type the base parser drops; the cursor stands at its child boxes.
TrackOutcome ParseExtensionAudioEntry(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                                      const BoxSpan& entry, const SoundDescription& description);
