// Running other programs (ffmpeg, ffprobe, the shell) from tests, and
// scratch folders for the files they make. Every helper reports failure
// (false or an empty result) when a program is missing.
//
// Under Wine the shell and the programs it starts are Linux programs: they
// take Unix paths, so a command names a file through ShellPath.
#pragma once

#include <string>

namespace mp4test {

// Runs `command` through the shell (/bin/sh); its exit status, or -1 when it
// did not run or end normally. Its standard output goes to `output` when given.
int RunShellStatus(const std::string& command, std::string* output = nullptr);

// True when `command` exits with status 0.
bool RunShell(const std::string& command, std::string* output = nullptr);

// True when `program` is found through the shell's PATH.
bool ProgramInstalled(const std::string& program);

// `path` as the shell's programs name it: unchanged on Linux, the Unix path
// under Wine.
std::string ShellPath(const std::string& path);

// `text` as one word of a shell command, in single quotes.
std::string ShellQuoted(const std::string& text);

// A file's ShellPath as one word of a shell command.
std::string QuotedShellPath(const std::string& path);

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
