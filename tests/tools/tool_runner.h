// Running ostrel-mp4 (and ffmpeg, where installed) as a user does, for the
// end-to-end tests: arguments in, exit status and both output streams out.
#pragma once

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
// Any program, found through PATH.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments);
using mp4test::ProgramInstalled;

// The examples folder of the source tree.
std::string ExamplePath(const std::string& name);

std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& bytes);

using ScratchDir = mp4test::ScratchFolder;

}  // namespace tooltest
