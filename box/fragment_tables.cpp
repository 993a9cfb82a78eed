// Folding a track fragment into a held track. The tables keep the form the
// movie gave them ("stco" offsets with "stsc" runs, run-length times), so
// the track-completion step and everything after it treat the fragments'
// samples like the movie's own.
#include <algorithm>

#include "box/fragment_tables.h"
#include "host/host_interfaces.h"

namespace {

bool IsSync(const FragmentSample& sample) { return (sample.flags & kNonSyncSample) == 0; }

// One more sample of `value`, merged into the last run when that has the same value.
void AppendToRuns(std::vector<TimeRun>& runs, uint32_t value) {
  if (!runs.empty() && runs.back().delta == value && runs.back().count < UINT32_MAX) {
    ++runs.back().count;
    return;
  }
  runs.push_back(TimeRun{1, value});
}

// What a fragment asks of the tables before its samples can be appended.
struct FragmentNeeds {
  uint64_t samples = 0;
  uint64_t runs = 0;
  bool newSize = false;  // a size other than the one every sample has so far
  bool nonSync = false;
  bool compositionOffsets = false;
};

FragmentNeeds NeedsOf(const Mp4Track& track, const TrackFragment& fragment, bool constantSize) {
  FragmentNeeds needs;
  const uint32_t constant = track.SampleSize(0);
  for (const FragmentRun& run : fragment.runs) {
    needs.samples += run.count;
    needs.runs += 1;
    needs.compositionOffsets |= run.hasCompositionOffsets;
    for (uint32_t i = 0; i < run.count; ++i) {
      const FragmentSample sample = run.Sample(i);
      needs.newSize |= constantSize && sample.size != constant;
      needs.nonSync |= !IsSync(sample);
    }
  }
  return needs;
}

// The decode time the fragment's first sample has in its "tfdt". Stored
// durations cannot go back, so an earlier time is left to the durations;
// a later one lengthens the last sample, or delays a track that has none yet.
void ApplyDecodeTime(Mp4Track& track, HeldTrack& held, const TrackFragment& fragment) {
  if (!fragment.hasDecodeTime) return;
  const uint64_t reached = AddClamped(held.decodeStart, track.sampleTimeTotal);
  if (fragment.decodeTime <= reached) return;
  const uint64_t gap = fragment.decodeTime - reached;
  if (track.sampleCount == 0) {
    if (gap > static_cast<uint64_t>(INT64_MAX - std::max<int64_t>(track.editOffset, 0))) return;
    held.decodeStart = fragment.decodeTime;
    track.editOffset += static_cast<int64_t>(gap);
    return;
  }
  if (track.timeToSample.empty() || gap > INT32_MAX) return;
  TimeRun& last = track.timeToSample.back();
  // Deltas are read as signed; a padded one must stay positive.
  const int64_t padded = static_cast<int64_t>(static_cast<int32_t>(last.delta)) + static_cast<int64_t>(gap);
  if (padded > INT32_MAX || last.count == 0) return;
  if (last.count == 1) {
    last.delta = static_cast<uint32_t>(padded);
  } else {
    --last.count;
    track.timeToSample.push_back(TimeRun{1, static_cast<uint32_t>(padded)});
  }
  track.sampleTimeTotal = AddClamped(track.sampleTimeTotal, gap);
}

// Tables in a short form gain one entry per earlier sample before the
// fragment's entries can follow: sizes when a new size arrives, sync samples
// (all of them sync so far) when a non-sync sample does, composition offsets
// (0 so far) when offsets do.
void WidenTables(Mp4Track& track, const FragmentNeeds& needs) {
  if (track.sampleCount == 0) track.sampleSizes.clear();
  if (needs.newSize) track.sampleSizes.assign(track.sampleCount, track.SampleSize(0));
  if (needs.nonSync && track.syncSamples.empty()) {
    track.syncSamples.resize(track.sampleCount);
    for (uint32_t i = 0; i < track.sampleCount; ++i) track.syncSamples[i] = i;
  }
  if (needs.compositionOffsets && track.compositionOffsets.empty() && track.sampleCount > 0)
    track.compositionOffsets.push_back(TimeRun{track.sampleCount, 0});
}

// One run becomes one chunk, described by a sample-to-chunk run unless the
// last run already gives it its values.
void AppendChunk(Mp4Track& track, TrackScratch& scratch, const FragmentRun& run) {
  track.chunks.push_back(ChunkEntry{run.offset, run.count, run.descriptionIndex});
  const std::vector<ChunkRun>& runs = scratch.chunkRuns;
  if (!runs.empty() && runs.back().samplesPerChunk == run.count && runs.back().descriptionIndex == run.descriptionIndex)
    return;
  scratch.chunkRuns.push_back(
      ChunkRun{static_cast<uint32_t>(track.chunks.size()), run.count, run.descriptionIndex});
}

// Which tables take an entry per sample while a fragment is appended.
struct TableForms {
  bool sizePerSample = false;
  bool listsSync = false;
  bool hasOffsets = false;
};

void AppendSamples(Mp4Track& track, const FragmentRun& run, const TableForms& forms) {
  for (uint32_t i = 0; i < run.count; ++i) {
    const FragmentSample sample = run.Sample(i);
    if (forms.sizePerSample) track.sampleSizes.push_back(sample.size);
    AppendToRuns(track.timeToSample, sample.duration);
    track.sampleTimeTotal = AddClamped(track.sampleTimeTotal, sample.duration);
    if (forms.hasOffsets)
      AppendToRuns(track.compositionOffsets, run.hasCompositionOffsets ? sample.compositionOffset : 0);
    if (forms.listsSync && IsSync(sample)) track.syncSamples.push_back(track.sampleCount);
    ++track.sampleCount;
  }
}

}  // namespace

bool FoldTrackFragment(OpenContext& parser, HeldTrack& held, const TrackFragment& fragment) {
  Mp4Track& track = parser.movie.tracks[held.index];
  const bool constantSize = track.sampleCount > 0 && track.sampleSizes.size() != track.sampleCount;
  const FragmentNeeds needs = NeedsOf(track, fragment, constantSize);
  // Sample and chunk numbers are 32-bit wherever the tables are walked.
  if (needs.samples > UINT32_MAX - track.sampleCount || needs.runs > UINT32_MAX - track.chunks.size()) return false;
  // A table widened to one entry per earlier sample must not outgrow the
  // file: the movie's samples of constant size have to lie in it.
  const bool widens = needs.newSize || (needs.nonSync && track.syncSamples.empty());
  if (constantSize && widens &&
      !parser.SourceHolds(uint64_t{track.sampleCount} * std::max<uint64_t>(track.SampleSize(0), 1)))
    return false;

  ApplyDecodeTime(track, held, fragment);
  TableForms forms;
  forms.listsSync = !track.syncSamples.empty() || needs.nonSync;
  forms.hasOffsets = !track.compositionOffsets.empty() || needs.compositionOffsets;
  WidenTables(track, needs);
  forms.sizePerSample = track.sampleSizes.size() == track.sampleCount;
  for (const FragmentRun& run : fragment.runs) {
    AppendChunk(track, held.scratch, run);
    AppendSamples(track, run, forms);
  }
  // A track without a sync sample so far keeps its first one marked, as an
  // "stss" without entries does: an empty table would mark every sample.
  if (forms.listsSync && track.syncSamples.empty()) track.syncSamples.push_back(0);
  return true;
}
