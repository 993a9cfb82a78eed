// A fixture for tests that use the registry stand-in: each test starts and
// leaves with an empty registry and no injected fault.
#pragma once

#include <gtest/gtest.h>

#include "platform/win32.h"

namespace mp4test {

class CleanRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearRegistry(); }
  void TearDown() override { ClearRegistry(); }
  static void ClearRegistry() {
    PlatformRegistryFailCall(nullptr, 0, ERROR_SUCCESS);
    PlatformRegistryClear();
  }
};

}  // namespace mp4test
