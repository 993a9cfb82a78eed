// Drives the parser object over one file as a host does, with host objects
// that keep nothing beyond what they must, so that a measurement of the heap
// sees the parser alone: Open, every file, track and chapter property, the
// chapter array read in place, the frames up to a bound, and seeks with more
// frames after each.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com_base.h"
#include "tests/support/box_builder.h"

namespace mp4test {

struct WalkOptions {
  uint32_t frameLimit = 100000;     // frames read before the seeks
  uint32_t framesAfterSeek = 1000;  // frames read after each seek
  // The largest frame the host's allocator provides; larger requests fail
  // with E_OUTOFMEMORY, as a real host's do when a file declares absurd sizes.
  uint32_t frameBudget = 16u << 20;
  bool avoidSeeks = false;  // "AvoidSeeks" written before Open, as for a source that cannot seek
};

// Plain data, so that a child process can hand it back through a pipe.
struct WalkReport {
  HRESULT open = E_FAIL;
  uint32_t tracks = 0;
  uint32_t chapters = 0;
  uint32_t frames = 0;      // delivered before the seeks
  HRESULT frameEnd = S_OK;  // what ended them; S_OK when the bound did
  uint64_t payloadBytes = 0;
  uint32_t framesAfterSeeks = 0;
  uint32_t messages = 0;
  char firstMessage[96] = {};
  // Promises to the host that did not hold: a frame whose header disagrees
  // with its allocation or starts before 0, a failed read that left a value,
  // the chapter array and the chapter enumerator disagreeing.
  uint32_t brokenPromises = 0;
};

WalkReport WalkFile(const Bytes& file, const WalkOptions& options = {});
// One line for a failure message.
std::string Describe(const WalkReport& report);

}  // namespace mp4test
