// The system ANSI code pages a test runs under. The stand-in lets a test
// choose the code page, so both that chapter titles meet on real systems are
// tried; on Windows the system's own is the only one.
#pragma once

#include <vector>

#include "platform/win32.h"

namespace mp4test {

// 1252 and 65001 where the code page can be set, else the system's own.
std::vector<UINT> SystemCodePagesUnderTest();

// Sets the system ANSI code page for its lifetime (where it can be set) and
// restores the previous one afterwards.
class SystemCodePage {
 public:
  explicit SystemCodePage(UINT codePage);
  ~SystemCodePage();
  SystemCodePage(const SystemCodePage&) = delete;
  SystemCodePage& operator=(const SystemCodePage&) = delete;

 private:
  UINT previous_;
};

}  // namespace mp4test
