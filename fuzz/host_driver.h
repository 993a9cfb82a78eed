// Drives the parser object over a file in memory the way a host does: Open
// under each combination of the two settings, every file, track and chapter
// property, the chapter array read in place, frames up to a bound, and seeks
// to times taken from the file followed by more frames. A broken promise to
// the host (a frame without its header, a leaked reference, a malformed
// message, ...) aborts, so that the fuzzer reports it like a crash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel_fuzz {

void DriveParser(const uint8_t* data, size_t size);

}  // namespace ostrel_fuzz
