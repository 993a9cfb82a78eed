// Running other programs (ffmpeg, ffprobe, the shell) from tests, and
// scratch folders for the files they make. Every helper reports failure
// (false or an empty result) when a program is missing.
#pragma once

#include <string>

namespace mp4test {

// Runs `command` through the shell; true when it exits with status 0.
// Its standard output goes to `output` when given.
bool RunShell(const std::string& command, std::string* output = nullptr);

// True when `program` is found through PATH.
bool ProgramInstalled(const std::string& program);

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
