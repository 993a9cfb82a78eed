// ostrel-mp4 register / unregister end to end, with the registry stand-in in a file.
#include <gtest/gtest.h>

#include "tests/tools/tool_runner.h"

namespace tooltest {
namespace {

TEST(ToolRegistration, RegisterWritesTheSignaturesAndTheClassAndUnregisterRemovesThem) {
  ScratchDir scratch;
  const std::string registry = scratch.Path("registry.txt");
  const RunResult added = RunTool({"register", "--registry", registry});
  ASSERT_EQ(added.exitStatus, 0) << added.err;
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < added.out.size(); start = end + 1) {
    end = added.out.find('\n', start);
    lines.push_back(added.out.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 5u) << added.out;
  EXPECT_EQ(lines[0], "DllRegisterServer: S_OK");
  // The three values differ only in the pattern: the box types "ftyp", "moov", "mdat".
  const char* patterns[] = {"66747970", "6d6f6f76", "6d646174"};
  for (int i = 0; i < 3; ++i) {
    const std::string prefix = "HKLM\\Software\\OstrelVantro\\Input mp4." + std::to_string(i + 1) +
                               " = 00000000ffffffff,00000000" + patterns[i] + ",{";
    EXPECT_EQ(lines[1 + i].rfind(prefix, 0), 0u) << lines[1 + i];
    EXPECT_EQ(lines[1 + i].substr(lines[1 + i].find('{')), lines[1].substr(lines[1].find('{')));
  }
  const std::string classId = lines[1].substr(lines[1].find('{'));
  EXPECT_EQ(lines[4], "HKCR\\CLSID\\" + classId + "\\InprocServer32 = " + OSTREL_BINARY_DIR + "/libostrel_mp4.so");
  EXPECT_NE(ReadFileText(registry).find("OstrelVantro\\Input"), std::string::npos);

  // Unregistration starts from the saved registry and leaves the host key alone.
  const RunResult removed = RunTool({"unregister", "--registry", registry});
  EXPECT_EQ(removed.exitStatus, 0) << removed.err;
  EXPECT_EQ(removed.out, "DllUnregisterServer: S_OK\nno registration found\n");
  const std::string after = ReadFileText(registry);
  EXPECT_NE(after.find("OstrelVantro\\Input"), std::string::npos);
  EXPECT_EQ(after.find(classId), std::string::npos);
}

TEST(ToolRegistration, UnregisteringAModuleNeverRegisteredSucceeds) {
  ScratchDir scratch;
  const std::string registry = scratch.Path("fresh.txt");
  const RunResult run = RunTool({"unregister", "--registry", registry});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "DllUnregisterServer: S_OK\nno registration found\n");
  // Nothing but the saved store: the host key was never made.
  EXPECT_EQ(ReadFileText(registry).find("OstrelVantro"), std::string::npos);
}

}  // namespace
}  // namespace tooltest
