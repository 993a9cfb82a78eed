// An SRT file from an "S_TEXT/UTF8" track: numbered cues with their times.
#pragma once

#include <string>
#include <vector>

#include "tools/timed_payload.h"

// Cues without text are left out; the numbering has no gaps.
std::string BuildSrt(const std::vector<TimedPayload>& cues);
