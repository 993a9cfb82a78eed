// Nero chapters ("moov"/"udta"/"chpl").
#pragma once

#include <cstdint>

#include "box/open_context.h"

// The chapter array grows by steps of at most 1024 records, the rule hosts
// that read it in place know, so filling it costs time quadratic in its
// count; a file's chapters beyond this many are skipped, with a message.
constexpr uint64_t kMaxChapters = 10000;

// Walks one "udta" payload at the cursor. False fails the movie parse.
bool ParseUserData(OpenContext& parser, uint64_t payloadSize);
