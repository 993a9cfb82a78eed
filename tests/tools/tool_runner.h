// Running ostrel-mp4 (and ffmpeg, where installed) as a user does, for the
// end-to-end tests: arguments in, exit status and both output streams out.
#pragma once

#include <string>
#include <vector>

namespace tooltest {

struct RunResult {
  int exitStatus = -1;  // -1 when the program did not end normally
  std::string out;
  std::string err;
};

// The built ostrel-mp4 beside the built plug-in module.
std::string ToolPath();
RunResult RunTool(const std::vector<std::string>& arguments);
// Any program, found through PATH.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments);
bool ProgramInstalled(const std::string& program);

// The examples folder of the source tree.
std::string ExamplePath(const std::string& name);

std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& bytes);

// A folder of its own for one test, removed with everything in it afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace tooltest
