// ostrel-mp4.exe register / unregister end to end: the module's exports
// against the system's registry, and what the host shows of it.
#include <gtest/gtest.h>

#include <string>

#include "hostkit/system_text.h"
#include "tests/tools/tool_runner.h"
#include "tests/windows/system_registry.h"

namespace {

using namespace windowstest;
using hostkit::Utf8FromWide;

// The shared constants are wide strings, while the tool's captured output is compared as UTF-8.
std::string Utf8(const std::wstring& text) { return Utf8FromWide(text.c_str(), text.size()); }

class HostRegistration : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ended the test early, so that a registration is not left for the next
  // one. A second unregister does no harm, as UnregisteringAModuleNeverRegisteredSucceeds checks.
  void TearDown() override { tooltest::RunTool({"unregister"}); }
};

TEST_F(HostRegistration, RegisterShowsWhatItWroteAndUnregisterRemovesIt) {
  const tooltest::RunResult added = tooltest::RunTool({"register"});
  ASSERT_EQ(added.exitStatus, 0) << added.err;
  // The whole output is compared, so the host must list the signature values in the order of
  // kSignatures, then the server path.
  std::string expected = "DllRegisterServer: S_OK\n";
  for (const Signature& signature : kSignatures)
    expected += "HKLM\\Software\\OstrelVantro\\Input " + Utf8(signature.name) + " = " + Utf8(signature.data) + "\n";
  expected += "HKCR\\" + Utf8(kServerKey) + " = " + Utf8(ModuleFullPath()) + "\n";
  EXPECT_EQ(added.out, expected);
  // The registry is read directly too, so that the test does not rest on the host's own report.
  ExpectClassRegistered();
  ExpectSignatureValues();

  const tooltest::RunResult removed = tooltest::RunTool({"unregister"});
  EXPECT_EQ(removed.exitStatus, 0) << removed.err;
  EXPECT_EQ(removed.out, "DllUnregisterServer: S_OK\nno registration found\n");
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
  ExpectNoSignatureValues();
}

TEST_F(HostRegistration, UnregisteringAModuleNeverRegisteredSucceeds) {
  const tooltest::RunResult run = tooltest::RunTool({"unregister"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "DllUnregisterServer: S_OK\nno registration found\n");
  ExpectNoSignatureValues();
}

}  // namespace
