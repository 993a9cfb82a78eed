/*
 * Finds and reads sample files under OSTREL_MEDIA_DIR through POSIX directory calls and streams.
 * An absent folder or unreadable file gives false or an empty result, which lets the macros skip a
 * test.
 */
#include "tests/support/media_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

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

std::vector<std::string> MediaFileNames() {
  std::vector<std::string> names;
  DIR* folder = opendir(OSTREL_MEDIA_DIR);
  if (!folder) return names;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    // The dot test drops hidden files along with the "." and ".." entries that readdir returns.
    if (name[0] != '.' && name != "SOURCES.md") names.push_back(name);
  }
  closedir(folder);
  // readdir promises no order, so sorting keeps runs repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace mp4test
