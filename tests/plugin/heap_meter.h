// The bytes the whole process holds on the heap, counted at every allocation
// and release, so that a test can bound what an input makes the parser
// allocate. Plain builds replace the C allocation functions (forwarding to the
// C library's own; on Windows by wrapping them at link time); sanitizer builds, whose runtimes own those functions, use
// the runtime's allocation hooks instead.
//
//   ResetHeapPeak();
//   ... open and play a file ...
//   EXPECT_LE(HeapPeakSinceReset(), 64 * 1024u);
#pragma once

#include <cstdint>

namespace mp4test {

// Starts a new peak from the bytes held now.
void ResetHeapPeak();
// The most bytes held at once since ResetHeapPeak, above what was held then.
uint64_t HeapPeakSinceReset();
// False in sanitizer builds, whose runtimes reserve far more address space
// than they use, so that a cap on the address space means nothing there, and
// on Windows, where a piece runs without one.
bool AddressSpaceCapUsable();

}  // namespace mp4test
