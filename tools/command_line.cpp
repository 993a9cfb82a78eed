/*
 * Turns the argument list into an Options value or a one-line error, and builds the help texts.
 * The first argument picks an entry of kCommands, whose bit then decides which rules of kRules
 * apply. ParseCommandLine walks the remaining arguments, lets each matching rule write into
 * Options, and stops at the first error. CheckComplete runs last, since options may come in any
 * order and --help excuses what is missing. Nothing here opens a file or prints.
 */
#include "tools/command_line.h"

#include <limits>

namespace {

// One bit per command, so that a rule can name several commands in one mask: kInfo | kFrames is 3,
// and testing it against kExtract (4) gives 0, which refuses the option.
enum : unsigned { kInfo = 1, kFrames = 2, kExtract = 4, kRegister = 8, kUnregister = 16 };
constexpr unsigned kOpening = kInfo | kFrames | kExtract;
constexpr unsigned kAll = kOpening | kRegister | kUnregister;

struct CommandEntry {
  const char* name;
  Command command;
  unsigned bit;
};
// Used in both directions: ParseCommandLine looks up the name, CommandName the enumerator. A
// command added here also needs its bit in kAll to accept --help and --plugin.
constexpr CommandEntry kCommands[] = {
    {"info", Command::Info, kInfo},
    {"frames", Command::Frames, kFrames},
    {"extract", Command::Extract, kExtract},
    {"register", Command::Register, kRegister},
    {"unregister", Command::Unregister, kUnregister},
};

// Reads decimal digits only: a sign, a space or an empty text is refused, and *value is written
// only on success. T must be an unsigned type no wider than 64 bits, as the sum is kept in a
// uint64_t.
template <typename T>
bool ParseUnsigned(const std::string& text, T* value) {
  // The largest 64-bit value, 18446744073709551615, has 20 digits, so longer texts are refused at
  // once, even ones padded with zeros.
  if (text.empty() || text.size() > 20) return false;
  uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Checked before the multiplication, so result never passes the maximum of T. For a 32-bit T,
    // 4294967296 reaches its last digit with result 429496729; (4294967295 - 6) / 10 is 429496728,
    // so it is refused, while a last digit of 5 allows 429496729 and passes.
    if (result > (std::numeric_limits<T>::max() - digit) / 10) return false;
    result = result * 10 + digit;
  }
  *value = static_cast<T>(result);
  return true;
}

// The field is set only when the text parses, so on error it stays as it was and the caller gets a
// message such as "not a valid time: soon".
template <typename T>
std::string ParseInto(const std::string& text, std::optional<T>* field, const char* what) {
  T value{};
  if (!ParseUnsigned(text, &value)) return std::string("not a valid ") + what + ": " + text;
  *field = value;
  return {};
}

// One option: its exact spelling, the mask of commands that accept it, whether the next argument
// is its value, and the function that stores it. The lambdas in kRules capture nothing, which lets
// them convert to this plain function pointer.
struct OptionRule {
  const char* name;
  unsigned commands;
  bool takesValue;
  std::string (*apply)(Options& options, const std::string& value);  // an error, or empty
};

// ParseCommandLine passes an empty value to rules that take none. An option given twice is applied
// twice, so the later value wins.
const OptionRule kRules[] = {
    {"--help", kAll, false, [](Options& o, const std::string&) { o.help = true; return std::string(); }},
    {"--plugin", kAll, true, [](Options& o, const std::string& v) { o.plugin = v; return std::string(); }},
    {"--json", kInfo | kFrames, false, [](Options& o, const std::string&) { o.json = true; return std::string(); }},
    {"--check", kInfo, false, [](Options& o, const std::string&) { o.check = true; return std::string(); }},
    {"--avoid-seeks", kOpening, false,
     [](Options& o, const std::string&) { o.avoidSeeks = true; return std::string(); }},
    {"--strict", kOpening, false, [](Options& o, const std::string&) { o.strict = true; return std::string(); }},
    {"--start-offset", kOpening, true,
     [](Options& o, const std::string& v) {
       std::optional<uint64_t> offset;
       std::string error = ParseInto(v, &offset, "start offset");
       if (offset) o.startOffset = *offset;
       return error;
     }},
    {"--ansi-code-page", kOpening, true,
     [](Options& o, const std::string& v) { return ParseInto(v, &o.ansiCodePage, "code page"); }},
    {"--track", kFrames | kExtract, true,
     [](Options& o, const std::string& v) { return ParseInto(v, &o.track, "track index"); }},
    {"--seek", kFrames, true, [](Options& o, const std::string& v) { return ParseInto(v, &o.seek, "time"); }},
    {"--summary", kFrames, false, [](Options& o, const std::string&) { o.summary = true; return std::string(); }},
    {"-o", kExtract, true, [](Options& o, const std::string& v) { o.output = v; return std::string(); }},
    {"--registry", kRegister | kUnregister, true,
     [](Options& o, const std::string& v) { o.registry = v; return std::string(); }},
};

// Exact match only: a form like --track=1 finds no rule and becomes an unknown option.
const OptionRule* FindRule(const std::string& name) {
  for (const OptionRule& rule : kRules)
    if (name == rule.name) return &rule;
  return nullptr;
}

// Starts from a fresh result, so options read before the error are dropped. With command info the
// text is "ostrel-mp4 info: no FILE given (see ostrel-mp4 info --help)"; an empty command leaves
// the name out in both places.
ParsedCommandLine Fail(const std::string& command, const std::string& error) {
  ParsedCommandLine parsed;
  parsed.error = "ostrel-mp4" + (command.empty() ? "" : " " + command) + ": " + error + " (see ostrel-mp4 " +
                 (command.empty() ? "" : command + " ") + "--help)";
  return parsed;
}

// What the command needs beyond the options themselves; an error, or empty.
std::string CheckComplete(const Options& options, unsigned bit) {
  if (options.help) return {};
  if ((bit & kOpening) && options.file.empty()) return "no FILE given";
  if (bit == kExtract && !options.track) return "--track N is required";
  if (bit == kExtract && options.output.empty()) return "-o OUT is required";
  return {};
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "help") {
    parsed.generalHelp = true;
    return parsed;
  }
  const CommandEntry* entry = nullptr;
  for (const CommandEntry& candidate : kCommands)
    if (arguments[0] == candidate.name) entry = &candidate;
  if (!entry) return Fail("", "unknown command " + arguments[0]);

  Options options;
  options.command = entry->command;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" is too short for an option and counts as a positional argument.
    if (argument.size() > 1 && argument[0] == '-') {
      const OptionRule* rule = FindRule(argument);
      // An option of another command is reported like an unknown one: --summary has only kFrames,
      // so for info the mask gives 0.
      if (!rule || !(rule->commands & entry->bit)) return Fail(entry->name, "unknown option " + argument);
      std::string value;
      if (rule->takesValue) {
        if (i + 1 >= arguments.size()) return Fail(entry->name, argument + " needs a value");
        // The value is taken whatever it looks like, so in "--track -1" the -1 reaches ParseInto
        // instead of being looked up as an option. Advancing i keeps the loop from reading it
        // again.
        value = arguments[++i];
      }
      const std::string error = rule->apply(options, value);
      if (!error.empty()) return Fail(entry->name, error);
    } else if ((entry->bit & kOpening) && options.file.empty()) {
      options.file = argument;
    } else {
      return Fail(entry->name, "unexpected argument " + argument);
    }
  }
  const std::string missing = CheckComplete(options, entry->bit);
  if (!missing.empty()) return Fail(entry->name, missing);
  parsed.options = options;
  return parsed;
}

const char* CommandName(Command command) {
  for (const CommandEntry& entry : kCommands)
    if (entry.command == command) return entry.name;
  return "";
}

namespace {

// Shared by GeneralHelp and CommandHelp, so both describe these options in the same words.
const char kOpeningOptions[] =
    "  --avoid-seeks        write \"AvoidSeeks\" true before Open, as a host does for a source\n"
    "                       that cannot seek\n"
    "  --ansi-code-page N   the system ANSI code page (1252 or 65001) for chapter titles\n"
    "  --start-offset N     the position at which the movie data begins (default 0)\n"
    "  --strict             the plug-in exactly as specified: without this option the host\n"
    "                       writes the setting \"Extensions\" true before Open (today's codecs,\n"
    "                       fragmented files, timed text under the handler \"sbtl\")\n";
const char kCommonOptions[] =
    "  --plugin PATH        the plug-in module (default: libostrel_mp4.so beside ostrel-mp4)\n"
    "  --help               this text\n";
const char kExitStatus[] = "exit status: 0 success, 1 the file cannot be opened or the work failed, 2 usage error\n";

}  // namespace

std::string GeneralHelp() {
  return std::string(
             "usage: ostrel-mp4 COMMAND [OPTIONS]\n"
             "Drives the Ostrel MP4 parser plug-in through its exports and interfaces, as a media host does.\n"
             "\n"
             "commands:\n"
             "  info FILE [--json] [--check]       the Open result, duration, tracks with their properties,\n"
             "                                     chapters, redirects and messages\n"
             "  frames FILE [--json] [--seek NS] [--track N] [--summary]\n"
             "                                     every frame in delivery order\n"
             "  extract FILE --track N -o OUT      one track's payloads, as a subtitle file for subtitle tracks\n"
             "  register [--registry FILE]         DllRegisterServer\n"
             "  unregister [--registry FILE]       DllUnregisterServer\n"
             "\n"
             "options of info, frames and extract:\n") +
         kOpeningOptions + "options of every command:\n" + kCommonOptions +
         "\n'ostrel-mp4 COMMAND --help' tells more of one command.\n" + kExitStatus;
}

// info, frames and extract break out of the switch and get the options for opening a file;
// register and unregister return early, since kRules refuses those options for them.
std::string CommandHelp(Command command) {
  std::string text;
  switch (command) {
    case Command::Info:
      text =
          "usage: ostrel-mp4 info FILE [--json] [--check] [OPTIONS]\n"
          "The Open result, the duration, \"SegmentTop\", each track with every property it answers,\n"
          "the chapters, the redirects and the messages the plug-in reported.\n"
          "  --json               one JSON object\n"
          "  --check              also read the chapter array in place (IChapterList) and fail when it\n"
          "                       differs from the enumerated chapters\n";
      break;
    case Command::Frames:
      text =
          "usage: ostrel-mp4 frames FILE [--json] [--seek NS] [--track N] [--summary] [OPTIONS]\n"
          "Every frame in delivery order: track, start and stop times, size, sync point, MD5.\n"
          "  --json               JSON Lines, one object per frame\n"
          "  --seek NS            SeekTo this time in nanoseconds before reading\n"
          "  --track N            print only the frames of track N (all tracks are still read)\n"
          "  --summary            per track instead: frames, payload bytes, first and last start\n";
      break;
    case Command::Extract:
      text =
          "usage: ostrel-mp4 extract FILE --track N -o OUT [OPTIONS]\n"
          "Writes track N: S_TEXT/ASS2 as an ASS script, S_VOBSUB as OUT.idx and OUT.sub,\n"
          "S_TEXT/UTF8 as SRT, anything else as its payloads back to back.\n";
      break;
    case Command::Register:
    case Command::Unregister:
      text = std::string("usage: ostrel-mp4 ") + CommandName(command) +
             " [--registry FILE] [--plugin PATH]\n"
             "Calls the module's " +
             (command == Command::Register ? "DllRegisterServer" : "DllUnregisterServer") +
             " and shows the host signature values afterwards.\n"
             "  --registry FILE      the registry stand-in: loaded from FILE when it exists, saved to it after\n";
      return text + kCommonOptions + kExitStatus;
  }
  return text + kOpeningOptions + kCommonOptions + kExitStatus;
}
