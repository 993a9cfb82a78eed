// Real sample files made by other tools, read from OSTREL_MEDIA_DIR when that
// folder exists. A test that needs one starts with
//
//   REQUIRE_MEDIA_FILE(path, "ctts_v0_with_negative_offsets__white.mp4");
//   Bytes file = ReadWholeFile(path);
//
// which skips the test (GTEST_SKIP) when the folder or the file is absent.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/box_builder.h"

namespace mp4test {

bool MediaDirPresent();
std::string MediaPath(const std::string& name);  // the path in the media folder
bool FileExists(const std::string& path);
// The whole file; empty when it cannot be read.
Bytes ReadWholeFile(const std::string& path);
// The names of the sample files in the media folder, sorted; none when the
// folder is absent.
std::vector<std::string> MediaFileNames();

}  // namespace mp4test

#define REQUIRE_MEDIA_DIR()                                                                     \
  do {                                                                                          \
    if (!::mp4test::MediaDirPresent()) GTEST_SKIP() << "media folder absent: " OSTREL_MEDIA_DIR; \
  } while (0)

// Declares `std::string variable` with the file's path; skips when absent.
#define REQUIRE_MEDIA_FILE(variable, name)                                  \
  const std::string variable = ::mp4test::MediaPath(name);                  \
  if (!::mp4test::FileExists(variable)) GTEST_SKIP() << "media file absent: " << variable
