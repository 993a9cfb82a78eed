// The per-sample rewrite of uncompressed audio frames that frame reading does
// in place, so that each frame is what its codec identifier says.
#pragma once

#include <cstdint>

#include "box/mp4_track.h"

// Rewrites the whole samples of `size` bytes from the start of a frame; a
// part sample at the end stays as it is.
void RewritePcmSamples(PcmRewrite rewrite, uint8_t* data, uint32_t size);
