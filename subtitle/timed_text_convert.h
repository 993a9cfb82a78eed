// One timed-text sample to an ASS event line (and a background line).
#pragma once

#include <cstdint>

#include "box/open_context.h"

bool ConvertTimedTextSample(OpenContext& parser, const TimedTextDescription& description, int32_t durationMs,
                            int32_t playResX, int32_t playResY, int32_t offsetX, int32_t offsetY,
                            uint64_t position, uint32_t size, SharedBytesRef& mainEvent,
                            SharedBytesRef& backgroundEvent);
