// The track cursor's place in the chunks: the chunk that holds its sample,
// which gives the sample's description and where the chunk's bytes begin.
#pragma once

#include <cstdint>
#include <vector>

#include "box/mp4_track.h"
#include "plugin/table_walk.h"

struct ChunkWalker : TableWalk {
  // Moves on to the chunk that holds sample n (at or after the current
  // chunk's first sample). True when it moved to another chunk.
  bool MoveTo(const std::vector<ChunkEntry>& chunks, uint32_t n) {
    return Pass(chunks, &ChunkEntry::samples, n, [](const ChunkEntry&) {});
  }
  // False once the chunks have ended before the sample.
  bool Holds(const std::vector<ChunkEntry>& chunks) const { return index < chunks.size(); }
  // The current chunk; only while Holds.
  const ChunkEntry& Chunk(const std::vector<ChunkEntry>& chunks) const { return chunks[index]; }
};
