// Audio sample entries: the sound description fields every version shares,
// then the codec's own boxes.
#pragma once

#include <cstdint>

#include "codec/entry_reader.h"

// What the common sound description fields leave for the codec readers.
struct SoundDescription {
  uint32_t version = 0;
  uint64_t version2Fields = 0;  // version 2: where its constant LPCM fields start
};

// Stores a rate in Hz as the 16.16 field (saturated where it cannot hold it)
// and, exactly, as sampleRateHz.
void SetSampleRate(Mp4Track& track, double rate);

TrackOutcome ParseAudioEntry(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                             const BoxSpan& entry);
