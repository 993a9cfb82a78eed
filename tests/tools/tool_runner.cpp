/*
 * Starts a program with empty standard input, waits for it and returns its exit status with both
 * output streams. Output goes through scratch files, so a child that writes much to both streams
 * cannot block on a full pipe. The tool takes this route on both platforms; other programs share
 * it on POSIX but go through a shell on Windows. File helpers for the tests, with a Windows and a
 * POSIX way to set a modification time, stand beside it.
 */
#include "tests/tools/tool_runner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>

#include "hostkit/system_text.h"
#include "tests/support/command_line.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; the child is given the same environment as the
// test.
extern char** environ;
#endif

namespace tooltest {

#if defined(_WIN32)
using hostkit::Utf8FromWide;
using hostkit::WideFromUtf8;
using mp4test::QuotedArgument;

namespace {

// The handle must be marked inheritable, or the child could not use it as a standard stream.
// Failure gives INVALID_HANDLE_VALUE, not null.
HANDLE InheritedFile(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts the program with its standard streams on the given paths; its exit
// code, or -1.
int RunWithStreams(const std::string& program, const std::vector<std::string>& arguments, const std::string& outPath,
                   const std::string& errPath) {
  // Windows passes one command line rather than an argument array, so each argument is quoted
  // separately.
  std::wstring commandLine = QuotedArgument(program);
  for (const std::string& argument : arguments) commandLine += L" " + QuotedArgument(argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = InheritedFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
  startup.hStdOutput = InheritedFile(WideFromUtf8(outPath), GENERIC_WRITE, CREATE_ALWAYS);
  startup.hStdError = InheritedFile(WideFromUtf8(errPath), GENERIC_WRITE, CREATE_ALWAYS);
  PROCESS_INFORMATION process{};
  int exitStatus = -1;
  // CreateProcessW may write to the command line, hence data() on a non-const string. The TRUE
  // lets the child inherit the three stream handles.
  if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) exitStatus = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // These are the parent's own handles, closed whether or not the process started.
  for (HANDLE stream : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
    if (stream != INVALID_HANDLE_VALUE) CloseHandle(stream);
  return exitStatus;
}

}  // namespace

// Beside this test program.
std::string ToolPath() {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::wstring path(self, length);
  // "C:\bin\tests.exe" gives "C:\bin\"; the separator is kept so that the file name can be
  // appended directly.
  const std::wstring folder = path.substr(0, path.find_last_of(L"\\/") + 1);
  return Utf8FromWide(folder.c_str(), folder.size()) + "ostrel-mp4.exe";
}
#else
namespace {

// Keeps the same contract as the Windows variant: the exit code, or -1. The file actions take
// effect in the child, so the test's own streams stay as they are.
int RunWithStreams(const std::string& program, const std::vector<std::string>& arguments, const std::string& outPath,
                   const std::string& errPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The pointers borrow from program and arguments, which outlive the call; the array must end
  // with a null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int exitStatus = -1;
  pid_t child = 0;
  // PATH is searched only for a name without a slash, so the path from ToolPath() is used as it
  // stands.
  if (posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    pid_t ended = 0;
    // A signal can interrupt the wait before the child ends; only then is it repeated.
    while ((ended = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    // A child killed by a signal has no exit code, and the result stays -1.
    if (ended == child && WIFEXITED(status)) exitStatus = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  return exitStatus;
}

}  // namespace

std::string ToolPath() { return std::string(OSTREL_BINARY_DIR) + "/ostrel-mp4"; }
#endif

std::string ExamplePath(const std::string& name) {
  // This file is tests/tools/ of the source tree.
  return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples" / name).string();
}

// Binary mode keeps carriage returns on Windows, so tests compare exact bytes. A file that cannot
// be opened gives an empty string, just like an empty one.
std::string ReadFileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Replaces existing content; the temporary stream closes at the end of the statement, so a
// following program run can read the file.
void WriteFileText(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

#if defined(_WIN32)
bool SetModificationTime(const std::string& path, int64_t seconds, uint32_t nanoseconds) {
  // OPEN_EXISTING makes a missing file return false instead of creating it.
  const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  constexpr uint64_t kUnitsFrom1601To1970 = 116444736000000000;
  // Counts 100 ns units from 1601: 1 s and 250 ns give 116444736000000000 + 10000000 + 2, dropping
  // the last 50 ns. Negative seconds also come out right, because the unsigned arithmetic wraps.
  const uint64_t units = kUnitsFrom1601To1970 + static_cast<uint64_t>(seconds) * 10000000 + nanoseconds / 100;
  FILETIME time{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
  const bool set = SetFileTime(file, nullptr, nullptr, &time) != 0;
  CloseHandle(file);
  return set;
}
#else
bool SetModificationTime(const std::string& path, int64_t seconds, uint32_t nanoseconds) {
  // The first entry is the access time and the second the modification time; here both are set,
  // whereas the Windows variant changes only the latter.
  const struct timespec times[2] = {{static_cast<time_t>(seconds), static_cast<long>(nanoseconds)},
                                    {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}
#endif

namespace {

RunResult RunStarted(const std::string& program, const std::vector<std::string>& arguments) {
  ScratchDir scratch;
  const std::string outPath = scratch.Path("out"), errPath = scratch.Path("err");
  RunResult result;
  // The call returns after the child has ended, so the files are complete when read below.
  result.exitStatus = RunWithStreams(program, arguments, outPath, errPath);
  result.out = ReadFileText(outPath);
  result.err = ReadFileText(errPath);
  return result;
}

#if defined(_WIN32)
// "C:/..." or "C:\...", and "/..." on the current drive.
bool IsAbsolutePath(const std::string& argument) {
  // "C:/a" and "C:\a" count, but "C:a" does not, being relative to the drive's current folder. The
  // cast is needed because isalpha is undefined for negative char values.
  const bool drive = argument.size() > 2 && isalpha(static_cast<unsigned char>(argument[0])) && argument[1] == ':' &&
                     (argument[2] == '/' || argument[2] == '\\');
  return drive || (!argument.empty() && argument[0] == '/');
}
#endif

}  // namespace

#if defined(_WIN32)
// Under Wine the programs found through PATH are Linux programs: the shell
// starts them, with the paths among their arguments as Unix paths.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  ScratchDir scratch;
  const std::string errPath = scratch.Path("err");
  std::string command = mp4test::ShellQuoted(program);
  // Only absolute paths are converted; options, stream selectors such as "0:v" and relative names
  // pass through quoted but otherwise unchanged.
  for (const std::string& argument : arguments)
    command += " " + (IsAbsolutePath(argument) ? mp4test::QuotedShellPath(argument) : mp4test::ShellQuoted(argument));
  command += " </dev/null 2>" + mp4test::QuotedShellPath(errPath);
  RunResult result;
  result.exitStatus = mp4test::RunShellStatus(command, &result.out);
  result.err = ReadFileText(errPath);
  return result;
}
#else
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  return RunStarted(program, arguments);
}
#endif

// The exit status is left for the caller to judge, since some tests expect a failure.
RunResult RunTool(const std::vector<std::string>& arguments) {
  RunResult run = RunStarted(ToolPath(), arguments);
  // In the sanitizer build a report can come with any exit status.
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
  // Undefined-behaviour reports use this wording and need not contain the word searched for above.
  EXPECT_EQ(run.err.find("runtime error:"), std::string::npos) << run.err;
  return run;
}

}  // namespace tooltest
