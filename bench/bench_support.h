// What the benchmarks share: a movie of a given number of samples built in
// memory and an opened parser. They read it through the host kit's memory
// byte source and recycling frame allocator.
#pragma once

#include <cstdint>

#include "host/host_interfaces.h"
#include "hostkit/com_ptr.h"
#include "hostkit/frame_allocator.h"
#include "hostkit/memory_byte_source.h"
#include "tests/support/movie_fixtures.h"

namespace bench {

using mp4test::Bytes;

// 25 fps AVC video with B-frame offsets and a sync sample every 25 frames,
// in chunks of 10, and AMR audio in 20 ms frames, in chunks of 50: a fifth
// of the samples are video.
struct BenchMovie {
  Bytes bytes;
  uint32_t videoSamples = 0;
  uint32_t audioSamples = 0;
  uint64_t payloadBytes = 0;  // all samples' bytes
  uint64_t durationNs = 0;    // of the audio track, the longer one
};

BenchMovie MakeBenchMovie(uint32_t samples);

// A new parser opened over `source`, with the extensions on when asked; null
// when it cannot be created or the file does not open (a file of redirects
// alone opens, with S_FALSE).
IMediaParser* OpenParser(IByteSource* source, IFrameAllocator* allocator, bool extensions = false);

}  // namespace bench
