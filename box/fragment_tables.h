// One track fragment as read from a "traf", and its folding into a held
// track's tables in their stored form.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "box/open_context.h"

// A sample of a track run, every default applied.
struct FragmentSample {
  uint32_t duration = 0;
  uint32_t size = 0;
  uint32_t flags = 0;
  uint32_t compositionOffset = 0;  // used as signed, as "ctts" offsets are
};

// sample_is_non_sync_sample in the sample flags.
constexpr uint32_t kNonSyncSample = 0x10000;

// One "trun": where its data lies and its samples.
struct FragmentRun {
  uint64_t offset = 0;  // of the first sample's data, counted as chunk offsets are
  uint32_t count = 0;
  uint32_t descriptionIndex = 0;
  bool hasCompositionOffsets = false;
  // Without per-sample fields every sample is `common`, the first possibly
  // with its own flags; otherwise one entry per sample.
  FragmentSample common;
  uint32_t firstFlags = 0;
  std::vector<FragmentSample> samples;

  FragmentSample Sample(uint32_t i) const {
    if (!samples.empty()) return samples[i];
    FragmentSample sample = common;
    if (i == 0) sample.flags = firstFlags;
    return sample;
  }
};

struct TrackFragment {
  std::optional<uint32_t> trackId;  // once the "tfhd" has been read
  bool hasDecodeTime = false;
  uint64_t decodeTime = 0;  // "tfdt" baseMediaDecodeTime
  std::vector<FragmentRun> runs;
};

// Appends the fragment's samples to the held track: one chunk per run, the
// sizes, the time and composition offset runs and the sync samples. False,
// with nothing changed, when the tables cannot take them.
bool FoldTrackFragment(OpenContext& parser, HeldTrack& held, const TrackFragment& fragment);
