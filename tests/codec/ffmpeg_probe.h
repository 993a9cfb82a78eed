// Real files made with ffmpeg at test time, and what ffprobe reads of them,
// for the end-to-end tests of today's codecs. Every helper reports failure
// (false or an empty result) when the programs are missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/box_builder.h"
#include "tests/support/external_programs.h"

namespace mp4test {

bool FfprobeInstalled();
// True when ffmpeg and ffprobe are on PATH and ffmpeg offers `encoder`.
bool FfmpegHasEncoder(const std::string& encoder);

struct ProbedPacket {
  int64_t pts = 0;  // stream time base units
  int64_t duration = 0;
  Bytes data;
};

struct ProbedStream {
  uint64_t timeBase = 0;  // units per second (the time base is 1/timeBase)
  Bytes extradata;
  std::vector<ProbedPacket> packets;  // in file order
};

// The stream that `selector` names ("a:0", "v:0"), with every packet's bytes.
// False when ffprobe fails or its output cannot be read.
bool ProbeStream(const std::string& path, const std::string& selector, ProbedStream& stream);

}  // namespace mp4test
