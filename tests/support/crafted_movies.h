// Files whose size is one count repeated: many redirects, many copies of one
// track, many chapters, many movie fragments. They drive the tests and
// benchmarks that check that twice the count costs about twice the work.
#pragma once

#include <cstdint>

#include "tests/support/box_builder.h"

namespace mp4test {

// A movie of no tracks and one "rmra" holding `count` redirects, each an
// "rmda" with one "rdrf" of a 14-byte URL.
Bytes ManyRedirectsMovie(uint32_t count);

// `copies` identical AMR audio tracks of `samples` 20 ms samples each, each
// track's samples in one chunk.
Bytes CopiedAudioTracksMovie(uint32_t copies, uint32_t samples);

// One video track and `count` chapters, written as full "chpl" boxes of 255
// chapters (and one for the rest) in one "udta".
Bytes ManyChaptersMovie(uint32_t count);

// A fragmented movie: `tracks` video tracks whose movie tables are empty,
// each with its "trex", then `count` fragments each of one "traf" with one
// "trun" of one sample, for the tracks in turn from the last.
Bytes ManyFragmentsMovie(uint32_t count, uint32_t tracks = 1);

// One timed-text track of `count` one-character samples whose description's
// font table holds `count` fonts (at most 65535), none of them the default
// style's font.
Bytes ManyFontsTextMovie(uint32_t count);

// `count` movie boxes one after another, each with its "mvhd" and one AMR
// audio track of one sample (the same sample for all).
Bytes ManyMovieBoxesMovie(uint32_t count);

}  // namespace mp4test
