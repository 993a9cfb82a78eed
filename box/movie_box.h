// The movie box: movie header, compressed headers, reference movies, tracks
// and user data.
#pragma once

#include <cstdint>

#include "box/box_span.h"
#include "box/open_context.h"

// value x 10^9 / timescale in double precision, truncated to unsigned 64-bit.
uint64_t ToNanoseconds(uint64_t value, uint64_t timescale);

// Parses one "moov" payload. False on a fatal condition.
bool ParseMovie(OpenContext& parser, const BoxSpan& payload);
