// Reference movies ("rmra" / "rmda" / "rdrf"): the redirects of a movie that
// only points at others.
#pragma once

#include <cstdint>

#include "box/box_span.h"
#include "box/parser_state.h"

// Walks one "rmra" payload at the cursor. False fails the movie parse.
bool ParseReferenceMovie(ParserState& parser, const BoxSpan& payload);
