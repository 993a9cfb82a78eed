#include "tests/support/external_programs.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <random>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace mp4test {

#if defined(_WIN32)
// Under Wine the tools (ffmpeg, ffprobe, a POSIX shell) are Linux programs
// that a Windows program cannot start by name: the tests that need them skip.
bool RunShell(const std::string&, std::string*) { return false; }

bool ProgramInstalled(const std::string&) { return false; }

ScratchFolder::ScratchFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 16 && path_.empty(); ++attempt) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ostrel-test-" + std::to_string(random()));
    std::error_code error;
    if (std::filesystem::create_directory(folder, error)) path_ = folder.generic_string();
  }
}
#else

bool RunShell(const std::string& command, std::string* output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  std::string text;
  char buffer[65536];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, got);
  const int status = pclose(pipe);
  if (output) *output = std::move(text);
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ProgramInstalled(const std::string& program) {
  return RunShell("command -v '" + program + "' >/dev/null 2>&1");
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-test-XXXXXX").string();
  if (mkdtemp(pattern.data())) path_ = pattern;
}

#endif

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace mp4test
