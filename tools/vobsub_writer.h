// The idx and sub pair of an "S_VOBSUB" track: the idx holds the track's
// header (its CodecPrivate), the language and a timestamp and file position
// per subpicture; the sub holds each subpicture in MPEG-2 program-stream
// packs of 2048 bytes, one private-stream-1 packet (substream 0x20) each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/timed_payload.h"

struct VobSubFiles {
  std::string idx;
  std::string sub;
};

// `language` is the track's three-letter code; empty subpictures are left out.
VobSubFiles BuildVobSub(std::string_view header, std::string_view language,
                        const std::vector<TimedPayload>& subpictures);
