// ostrel-mp4: a command-line media host for the Ostrel MP4 parser plug-in.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/command_line.h"
#include "tools/commands.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include "hostkit/system_text.h"
#endif

namespace {

int Run(const std::vector<std::string>& arguments) {
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  if (parsed.generalHelp) {
    std::fputs(GeneralHelp().c_str(), arguments.empty() ? stderr : stdout);
    return arguments.empty() ? kExitUsage : kExitSuccess;
  }
  if (!parsed.options) {
    std::fprintf(stderr, "%s\n", parsed.error.c_str());
    return kExitUsage;
  }
  const Options& options = *parsed.options;
  if (options.help) {
    std::fputs(CommandHelp(options.command).c_str(), stdout);
    return kExitSuccess;
  }
  switch (options.command) {
    case Command::Info: return RunInfo(options);
    case Command::Frames: return RunFrames(options);
    case Command::Extract: return RunExtract(options);
    case Command::Register:
    case Command::Unregister: return RunRegistration(options);
  }
  return kExitUsage;
}

}  // namespace

#if defined(_WIN32)
// Paths come as UTF-8 from the wide command line, and output keeps its "\n"
// line endings, as on every other system.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(hostkit::Utf8FromWide(argv[i], std::char_traits<wchar_t>::length(argv[i])));
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return Run(arguments);
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
