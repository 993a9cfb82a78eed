// The reads a byte source was asked for, without the skip hints, and the
// checks on their sequence that the read-order tests share.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "tests/support/recording_byte_source.h"

namespace mp4test {

struct Read {
  uint64_t position;
  uint32_t requested;
  uint32_t delivered;
  bool operator==(const Read& other) const {
    return position == other.position && requested == other.requested && delivered == other.delivered;
  }
};

void PrintTo(const Read& read, std::ostream* out);

std::vector<Read> DataReads(const RecordingByteSource& source);

// The first read that starts before the end of the one before it, or -1.
int FirstRereadOrBackward(const std::vector<Read>& reads);

// The first read that delivers a byte an earlier read delivered, or -1.
int FirstReread(const std::vector<Read>& reads);

}  // namespace mp4test
