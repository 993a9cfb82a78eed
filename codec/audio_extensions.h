// The audio sample entries known only with the "Extensions" setting on:
// today's compressed codecs and the uncompressed kinds beyond "raw "/"sowt".
#pragma once

#include <cstdint>

#include "codec/sample_entries.h"

// What the common sound description fields leave for the codec readers.
struct SoundDescription {
  uint32_t version = 0;
  uint64_t version2Fields = 0;  // version 2: where its constant LPCM fields start
};

// Stores a rate in Hz as the 16.16 field (saturated where it cannot hold it)
// and, exactly, as sampleRateHz.
void SetSampleRate(Mp4Track& track, double rate);

// The codec tag of an "mp4a" objectTypeIndication that only the extensions
// accept; 0 for any other.
uint32_t ExtensionObjectTypeTag(uint8_t objectType);

// An entry type the base parser drops; the cursor stands at its child boxes.
TrackOutcome ParseExtensionAudioEntry(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                                      const SampleEntryBounds& entry, const SoundDescription& description);

// "twos", "in24", "in32", "fl32", "fl64", "lpcm", "ipcm" and "fpcm" (pcm_entry.cpp).
// True for the ISO PCM types, whose entries of either version have only the
// common fields before their children.
bool HasIsoSoundLayout(uint32_t type);
bool IsPcmEntryType(uint32_t type);
TrackOutcome ReadPcmEntry(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                          const SampleEntryBounds& entry, const SoundDescription& description);
