// Real files made with ffmpeg at test time, and what ffprobe reads of them,
// for the end-to-end tests of today's codecs. Every helper reports failure
// (false or an empty result) when the programs are missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/box_builder.h"

namespace mp4test {

// Runs `command` through the shell; true when it exits with status 0.
// Its standard output goes to `output` when given.
bool RunShell(const std::string& command, std::string* output = nullptr);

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

// A folder of its own, removed with its files afterwards.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  bool Made() const { return !path_.empty(); }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace mp4test
