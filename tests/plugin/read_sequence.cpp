/*
 * Reduces a source's recorded calls to its data reads and checks their order by the bytes
 * delivered, not those asked for.
 */
#include "tests/plugin/read_sequence.h"

namespace mp4test {

void PrintTo(const Read& read, std::ostream* out) {
  *out << "{at " << read.position << ", asked " << read.requested << ", got " << read.delivered << "}";
}

std::vector<Read> DataReads(const RecordingByteSource& source) {
  std::vector<Read> reads;
  for (const ReadCall& call : source.Calls())
    if (!call.skipHint) reads.push_back(Read{call.position, call.requested, call.delivered});
  return reads;
}

// Gaps forward pass. Reads of 10 bytes at 100 and then at 0 give 1 here, but -1 from FirstReread,
// since they share no byte.
int FirstRereadOrBackward(const std::vector<Read>& reads) {
  for (size_t i = 1; i < reads.size(); ++i)
    if (reads[i].position < reads[i - 1].position + reads[i - 1].delivered) return static_cast<int>(i);
  return -1;
}

int FirstReread(const std::vector<Read>& reads) {
  for (size_t i = 1; i < reads.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (reads[i].position < reads[j].position + reads[j].delivered &&
          reads[j].position < reads[i].position + reads[i].delivered)
        return static_cast<int>(i);
  return -1;
}

}  // namespace mp4test
