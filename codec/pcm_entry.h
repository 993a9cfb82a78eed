// Uncompressed audio beyond "raw " and "sowt" (extensions only): "twos",
// "in24", "in32", "fl32", "fl64", "lpcm", "ipcm" and "fpcm".
#pragma once

#include <cstdint>

#include "codec/audio_entry.h"

// True for the ISO PCM types, whose entries of either version have only the
// common fields before their children.
bool HasIsoSoundLayout(uint32_t type);
bool IsPcmEntryType(uint32_t type);
TrackOutcome ReadPcmEntry(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                          const BoxSpan& entry, const SoundDescription& description);
