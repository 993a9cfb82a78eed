// The box side of the track-completion step: is the track usable, and the
// expansion of the sample-to-chunk runs into the chunk list.
#include "box/track_completion.h"

#include <numeric>
#include <vector>

namespace {

// The smallest chunk number at or after `chunk` not yet given its values.
uint64_t FindUnfilled(std::vector<uint64_t>& next, uint64_t chunk) {
  uint64_t root = chunk;
  while (next[root] != root) root = next[root];
  while (next[chunk] != root) {
    const uint64_t up = next[chunk];
    next[chunk] = root;
    chunk = up;
  }
  return root;
}

bool RunsAreValid(const std::vector<ChunkRun>& runs, uint64_t chunkCount) {
  for (size_t r = 0; r + 1 < runs.size(); ++r) {
    if (runs[r].firstChunk == 0 || runs[r + 1].firstChunk > chunkCount) return false;
  }
  const uint32_t last = runs.back().firstChunk;
  return last >= 1 && last <= chunkCount;
}

}  // namespace

bool CheckTrackTables(const Mp4Track& track, const TrackScratch& scratch) {
  // Without a timescale the track has neither a duration nor sample times.
  return track.codecTag != 0 && track.timescale != 0 && !track.sampleSizes.empty() && !track.chunks.empty() &&
         !scratch.chunkRuns.empty() && !track.timeToSample.empty();
}

bool ExpandChunkRuns(OpenContext& parser, Mp4Track& track, const TrackScratch& scratch) {
  const std::vector<ChunkRun>& runs = scratch.chunkRuns;
  const uint64_t chunkCount = track.chunks.size();
  if (runs.empty() || !RunsAreValid(runs, chunkCount)) {
    parser.ReportError("invalid first_chunk in stsc.");
    return false;
  }
  // Run r covers its first chunk up to the next run's first chunk (the last
  // run: up to the last chunk), and a later run wins where ranges overlap.
  // Going from the last run back and giving each chunk its values once keeps
  // the work linear however the runs overlap. Chunks no run covers hold no
  // samples.
  std::vector<uint64_t> next(chunkCount + 2);
  std::iota(next.begin(), next.end(), uint64_t{0});
  for (size_t r = runs.size(); r-- > 0;) {
    const uint64_t from = runs[r].firstChunk;
    const uint64_t to = r + 1 < runs.size() ? runs[r + 1].firstChunk : chunkCount + 1;
    if (from >= to) continue;
    for (uint64_t chunk = FindUnfilled(next, from); chunk < to; chunk = FindUnfilled(next, chunk)) {
      track.chunks[chunk - 1].samples = runs[r].samplesPerChunk;
      track.chunks[chunk - 1].descriptionIndex = runs[r].descriptionIndex;
      next[chunk] = chunk + 1;
    }
  }
  return true;
}
