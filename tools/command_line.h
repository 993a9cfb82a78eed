// The command line of ostrel-mp4: commands, their options and help texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the file cannot be opened, or the work failed
constexpr int kExitUsage = 2;

enum class Command { Info, Frames, Extract, Register, Unregister };

struct Options {
  Command command = Command::Info;
  bool help = false;
  std::string file;
  std::string plugin;  // empty: the module beside the executable
  // info, frames and extract
  bool avoidSeeks = false;
  bool strict = false;
  uint64_t startOffset = 0;
  std::optional<uint32_t> ansiCodePage;
  // info and frames
  bool json = false;
  // info
  bool check = false;
  // frames and extract
  std::optional<uint32_t> track;
  // frames
  std::optional<uint64_t> seek;
  bool summary = false;
  // extract
  std::string output;
  // register and unregister
  std::string registry;
};

struct ParsedCommandLine {
  std::optional<Options> options;  // set when the command line is usable
  bool generalHelp = false;        // no command, or --help in its place
  std::string error;               // one line, when neither is set
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage of every command, or of one.
std::string GeneralHelp();
std::string CommandHelp(Command command);
const char* CommandName(Command command);
