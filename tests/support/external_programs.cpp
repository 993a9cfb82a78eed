/*
 * Runs shell commands and manages temporary folders, with two implementations chosen at compile
 * time. On Windows the command's output and status come back through files in a ScratchFolder;
 * elsewhere they come through a pipe and pclose. RunShell and ProgramInstalled rest on
 * RunShellStatus, and the quoting helpers are shared by both builds.
 */
#include "tests/support/external_programs.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>

#include "hostkit/system_text.h"
#include "tests/support/command_line.h"
#else
#include <sys/wait.h>
#endif

namespace mp4test {

#if defined(_WIN32)
namespace {

// A file that cannot be opened gives empty text, which RunShellStatus turns into -1 when it reads
// the status.
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

// Wine starts the Linux shell but gives no handle to wait on nor its exit
// status, and loses what it writes to a pipe. So the shell writes its output
// to a file, then its status to another that appears whole (renamed) once
// the command has ended; this side waits for that one.
int RunShellStatus(const std::string& command, std::string* output) {
  const ScratchFolder folder;
  if (!folder.Made()) return -1;
  const std::string out = folder.Path("out"), status = folder.Path("status");
  const std::string part = QuotedShellPath(status + ".part");
  // In a subshell, which an "exit" of the command ends; the newline ends a
  // trailing comment of the command.
  const std::string script = "(" + command + "\n) >" + QuotedShellPath(out) + "; echo $? >" + part + "; mv " + part +
                             " " + QuotedShellPath(status);
  // CreateProcessW may write to its command line, so this must be a modifiable string.
  std::wstring commandLine = L"Z:\\bin\\sh -c " + QuotedArgument(script);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return -1;
  // Closing the handles does not end the process; completion is seen through the status file
  // instead.
  for (HANDLE handle : {process.hThread, process.hProcess})
    if (handle) CloseHandle(handle);
  constexpr int kPollMilliseconds = 5, kLongestMilliseconds = 20 * 60 * 1000;
  const std::wstring statusPath = hostkit::WideFromUtf8(status);
  // The limit is 1200000 ms, or 240000 sleeps of 5 ms. It adds up the requested sleeps, so the
  // real wait can be longer.
  for (int waited = 0; GetFileAttributesW(statusPath.c_str()) == INVALID_FILE_ATTRIBUTES; waited += kPollMilliseconds) {
    if (waited >= kLongestMilliseconds) return -1;
    Sleep(kPollMilliseconds);
  }
  if (output) *output = FileText(out);
  const std::string code = FileText(status);
  // The status file holds a number and a newline, and atoi stops at the newline.
  return code.empty() ? -1 : atoi(code.c_str());
}

// Makes the path absolute first, then asks Wine for its Unix form. A failure at either step
// returns the path as given.
std::string ShellPath(const std::string& path) {
  using UnixFileName = char* (*)(const wchar_t*);
  static const auto unixFileName = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (!unixFileName) return path;  // not under Wine: there is no Unix side
  wchar_t full[32768];
  const DWORD length = GetFullPathNameW(hostkit::WideFromUtf8(path).c_str(), 32768, full, nullptr);
  // When the buffer is too small, GetFullPathNameW returns the size it needs, so a large result
  // means nothing usable was written.
  if (length == 0 || length >= 32768) return path;
  char* unix = unixFileName(full);
  if (!unix) return path;
  std::string converted = unix;
  // Wine allocates the name on the process heap and leaves it to the caller to free.
  HeapFree(GetProcessHeap(), 0, unix);
  return converted;
}

ScratchFolder::ScratchFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 16 && path_.empty(); ++attempt) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ostrel-test-" + std::to_string(random()));
    std::error_code error;
    // create_directory returns false for a folder that already exists, so a name in use leads to
    // another attempt rather than a shared folder. After 16 failures path_ stays empty and Made()
    // is false.
    if (std::filesystem::create_directory(folder, error)) path_ = folder.generic_string();
  }
}
#else

int RunShellStatus(const std::string& command, std::string* output) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[65536];
  // Reads to the end before pclose, since closing early would break the pipe under a command that
  // is still writing.
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, got);
  const int status = pclose(pipe);
  if (output) *output = std::move(text);
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellPath(const std::string& path) { return path; }

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place and creates the folder, so the pattern is the real path
  // only on success.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

#endif

bool RunShell(const std::string& command, std::string* output) { return RunShellStatus(command, output) == 0; }

bool ProgramInstalled(const std::string& program) {
  return RunShell("command -v " + ShellQuoted(program) + " >/dev/null 2>&1");
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so each one closes the word, adds an
  // escaped quote and reopens it: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string QuotedShellPath(const std::string& path) { return ShellQuoted(ShellPath(path)); }

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace mp4test
