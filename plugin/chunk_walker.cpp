/*
 * Walks the chunks by their sample counts; the empty callback gathers nothing.
 */
#include "plugin/chunk_walker.h"

bool ChunkWalker::MoveTo(const std::vector<ChunkEntry>& chunks, uint32_t n) {
  return Pass(chunks, &ChunkEntry::samples, n, [](const ChunkEntry&) {});
}
