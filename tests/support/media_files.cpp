#include "tests/support/media_files.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace mp4test {

bool MediaDirPresent() {
  struct stat info {};
  return stat(OSTREL_MEDIA_DIR, &info) == 0 && S_ISDIR(info.st_mode);
}

std::string MediaPath(const std::string& name) { return std::string(OSTREL_MEDIA_DIR) + "/" + name; }

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Bytes ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace mp4test
