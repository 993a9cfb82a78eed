// ostrel-mp4: a command-line media host for the Ostrel MP4 parser plug-in.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/command_line.h"
#include "tools/commands.h"

int main(int argc, char** argv) {
  const ParsedCommandLine parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.generalHelp) {
    std::fputs(GeneralHelp().c_str(), argc > 1 ? stdout : stderr);
    return argc > 1 ? kExitSuccess : kExitUsage;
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
