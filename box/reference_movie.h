// Reference movies ("rmra" / "rmda" / "rdrf"): the redirects of a movie that
// only points at others.
#pragma once

#include <cstdint>

#include "box/box_span.h"
#include "box/open_context.h"

// Walks one "rmra" payload at the cursor. False fails the movie parse.
bool ParseReferenceMovie(OpenContext& parser, const BoxSpan& payload);
