// Running ostrel-mp4 (and ffmpeg, where installed) as a user does, for the
// end-to-end tests: arguments in, exit status and both output streams out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/external_programs.h"

namespace tooltest {

struct RunResult {
  int exitStatus = -1;  // -1 when the program did not end normally
  std::string out;
  std::string err;
};

// The built ostrel-mp4 beside the built plug-in module.
std::string ToolPath();
RunResult RunTool(const std::vector<std::string>& arguments);
// Any program, found through PATH (under Wine a Linux program, which the
// shell starts).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments);
using mp4test::ProgramInstalled;

// The examples folder of the source tree.
std::string ExamplePath(const std::string& name);

std::string ReadFileText(const std::string& path);
// Sets a file's modification time (seconds and nanoseconds since 1970; Windows
// keeps it in units of 100 ns).
bool SetModificationTime(const std::string& path, int64_t seconds, uint32_t nanoseconds);
void WriteFileText(const std::string& path, const std::string& bytes);

using ScratchDir = mp4test::ScratchFolder;

}  // namespace tooltest
