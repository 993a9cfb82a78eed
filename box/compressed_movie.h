// QuickTime's zlib-compressed movie header ("cmov" with "dcom" and "cmvd").
#pragma once

#include <cstdint>

#include "box/box_span.h"
#include "box/open_context.h"

// Walks one "cmov" payload at the cursor; the inflated movie boxes are parsed
// as nested movies. False fails the movie parse. The cursor is always left on
// the source, after the "cmov" children it read.
bool ParseCompressedMovie(OpenContext& parser, const BoxSpan& payload);
