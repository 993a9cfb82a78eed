// One timed-text sample to an ASS event line (and a background line).
#pragma once

#include <cstdint>

#include "box/parser_state.h"

bool ConvertTimedTextSample(ParserState& parser, const TimedTextDescription& description, int32_t durationMs,
                            int32_t playResX, int32_t playResY, int32_t offsetX, int32_t offsetY,
                            uint64_t position, uint32_t size, SharedBytesRef& mainEvent,
                            SharedBytesRef& backgroundEvent);
