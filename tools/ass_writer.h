// An ASS script for players from an "S_TEXT/ASS2" track: its script header
// (the track's CodecPrivate) and its event lines in the v4.00+ layout, with
// an [Events] section of one Dialogue line per event.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/timed_payload.h"

// Events that are not event lines (fewer than the ten fields of one) are left
// out and counted in `skipped`.
std::string BuildAssScript(std::string_view header, const std::vector<TimedPayload>& events, size_t* skipped);
