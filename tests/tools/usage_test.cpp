// The command line itself: usage errors, help, and files that cannot be had.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/tool_runner.h"

#if defined(_WIN32)
#include <windows.h>

#include "hostkit/system_text.h"
#endif

namespace tooltest {
namespace {

#if defined(_WIN32)
using hostkit::SystemErrorText;
#endif

size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(ToolUsage, UsageErrorsExitWithStatusTwoAndOneLine) {
  struct Case {
    std::vector<std::string> arguments;
    std::string said;
  };
  const Case cases[] = {
      {{"play", "a.mp4"}, "unknown command play"},
      {{"info"}, "no FILE given"},
      {{"info", "a.mp4", "b.mp4"}, "unexpected argument b.mp4"},
      {{"info", "a.mp4", "--bogus"}, "unknown option --bogus"},
      {{"info", "a.mp4", "--summary"}, "unknown option --summary"},  // an option of another command
      {{"frames", "a.mp4", "--seek"}, "--seek needs a value"},
      {{"frames", "a.mp4", "--seek", "soon"}, "not a valid time: soon"},
      {{"frames", "a.mp4", "--track", "-1"}, "not a valid track index: -1"},
      {{"frames", "a.mp4", "--track", "4294967296"}, "not a valid track index"},
      {{"info", "a.mp4", "--start-offset", "18446744073709551616"}, "not a valid start offset"},
      {{"extract", "a.mp4", "-o", "out"}, "--track N is required"},
      {{"extract", "a.mp4", "--track", "0"}, "-o OUT is required"},
      {{"register", "extra"}, "unexpected argument extra"},
      {{"unregister", "--json"}, "unknown option --json"},
#if !defined(_WIN32)
      // Known only when the host applies it, still before any file is read.
      // (Windows has its own code page and only warns: see below.)
      {{"info", "a.mp4", "--ansi-code-page", "437"}, "unsupported ANSI code page 437"},
#endif
  };
  for (const Case& c : cases) {
    const RunResult run = RunTool(c.arguments);
    EXPECT_EQ(run.exitStatus, 2) << c.said;
    EXPECT_EQ(run.out, "") << c.said;
    EXPECT_EQ(LineCount(run.err), 1u) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
}

#if defined(_WIN32)
// The system's ANSI code page cannot be changed from the host: another one
// is named in one warning, and the file is read all the same.
TEST(ToolUsage, AnotherAnsiCodePageIsAWarningOnWindows) {
  const std::string example = ExamplePath("example.mp4");
  const std::string other = GetACP() == 1252 ? "65001" : "1252";
  const RunResult warned = RunTool({"info", example, "--ansi-code-page", other});
  EXPECT_EQ(warned.exitStatus, 0) << warned.err;
  EXPECT_EQ(warned.err, "ostrel-mp4: warning: the ANSI code page is the system's own here: " +
                            std::to_string(GetACP()) + ", not " + other + "\n");
  const RunResult plain = RunTool({"info", example});
  EXPECT_EQ(warned.out, plain.out);
  const RunResult own = RunTool({"info", example, "--ansi-code-page", std::to_string(GetACP())});
  EXPECT_EQ(own.exitStatus, 0);
  EXPECT_EQ(own.err, "");
}
#endif

TEST(ToolUsage, NoArgumentsShowsTheUsageAsAnError) {
  const RunResult run = RunTool({});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.err.rfind("usage: ostrel-mp4 COMMAND", 0), 0u) << run.err;
}

TEST(ToolUsage, HelpOnEveryCommand) {
  const RunResult general = RunTool({"--help"});
  EXPECT_EQ(general.exitStatus, 0);
  for (const char* command : {"info", "frames", "extract", "register", "unregister"}) {
    EXPECT_NE(general.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    // --help wins over anything missing from the command line.
    const RunResult run = RunTool({command, "--help"});
    EXPECT_EQ(run.exitStatus, 0) << command;
    EXPECT_EQ(run.out.rfind(std::string("usage: ostrel-mp4 ") + command, 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
  // The commands that open files say that the host turns the extensions on.
  for (const char* command : {"info", "frames", "extract"}) {
    const RunResult run = RunTool({command, "--help"});
    EXPECT_NE(run.out.find("\"Extensions\" true before Open"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("--strict"), std::string::npos);
  }
}

TEST(ToolUsage, FilesThatCannotBeOpenedGiveOneClearLineAndStatusOne) {
  ScratchDir scratch;
  struct Case {
    std::string file;
    std::string reason;
  };
  // The system's own words for the failure.
  const Case cases[] = {
#if defined(_WIN32)
      {scratch.Path("missing.mp4"), SystemErrorText(ERROR_FILE_NOT_FOUND)},
      {scratch.Path(""), SystemErrorText(ERROR_ACCESS_DENIED)},
#else
      {scratch.Path("missing.mp4"), "No such file or directory"},
      {scratch.Path(""), "Is a directory"},
#endif
  };
  for (const Case& c : cases) {
    for (const char* command : {"info", "frames"}) {
      const RunResult run = RunTool({command, c.file, "--json"});
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "ostrel-mp4: cannot open " + c.file + ": " + c.reason + "\n");
    }
  }
}

TEST(ToolUsage, AModuleThatCannotBeLoadedIsNamed) {
  ScratchDir scratch;
  const std::string notAModule = scratch.Path("libnothing.so");
  WriteFileText(notAModule, "not an ELF file");
  const RunResult run = RunTool({"info", ExamplePath("example.mp4"), "--plugin", notAModule});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(LineCount(run.err), 1u);
  EXPECT_EQ(run.err.rfind("ostrel-mp4: cannot load the plug-in " + notAModule, 0), 0u) << run.err;
}

}  // namespace
}  // namespace tooltest
