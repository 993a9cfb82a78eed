/*
 * Runs ffprobe and ffmpeg through the shell and turns their text output into values that tests can
 * compare. ProbeStream reads the output line by line, and a pointer to the current byte buffer
 * decides where hexdump lines go. The small parsers above it accept only the layouts these
 * programs print. The encoder list is fetched once per process and then searched for each
 * question.
 */
#include "tests/codec/ffmpeg_probe.h"

#include <stdio.h>
#include <stdlib.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <cctype>
#include <filesystem>
#include <sstream>

namespace mp4test {
namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Takes lower-case digits only, as the hexdump prints them. The -1 for anything else also lets the
// caller step over spaces.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One line of ffprobe's hexdump: "00000010: 0685 514c ...  ascii". The hex
// groups fill a fixed-width column, so the ascii part never mixes in.
bool IsHexdumpLine(const std::string& line) {
  // The length test comes first, so the indexing is in range and AppendHexdumpLine may cut the
  // line at position 10.
  if (line.size() < 10 || line[8] != ':' || line[9] != ' ') return false;
  for (int i = 0; i < 8; ++i)
    if (HexValue(line[i]) < 0) return false;
  return true;
}

void AppendHexdumpLine(const std::string& line, Bytes& bytes) {
  constexpr size_t kHexColumns = 39;  // eight groups of four digits and their spaces
  const std::string hex = line.substr(10, kHexColumns);
  // Holds the first digit of a pair, or -1 between pairs. "0685" gives 0 * 16 + 6 = 0x06, then 8 *
  // 16 + 5 = 0x85.
  int high = -1;
  for (char c : hex) {
    const int value = HexValue(c);
    if (value < 0) continue;
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<uint8_t>(high * 16 + value));
      high = -1;
    }
  }
}

// "1/48000" as 48000; 0 for any other form.
uint64_t TimeBaseUnits(const std::string& value) {
  if (!StartsWith(value, "1/")) return 0;
  return std::strtoull(value.c_str() + 2, nullptr, 10);
}

}  // namespace

bool FfprobeInstalled() { return ProgramInstalled("ffprobe"); }

bool FfmpegHasEncoder(const std::string& encoder) {
  // Asked once: the list does not change while the tests run.
  static const std::string encoders = [] {
    // Stays empty when a program is missing or the command fails, so no encoder is ever found.
    std::string list;
    return FfprobeInstalled() && RunShell("ffmpeg -hide_banner -encoders 2>/dev/null", &list) ? list : std::string();
  }();
  std::istringstream lines(encoders);
  std::string flags;
  std::string name;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    // The name is the second word, after the flags. Lines with fewer than two words fail to
    // extract and are passed over.
    if (words >> flags >> name && name == encoder) return true;
  }
  return false;
}

bool ProbeStream(const std::string& path, const std::string& selector, ProbedStream& stream) {
  std::string output;
  const std::string command = "ffprobe -v error -select_streams " + selector +
                              " -show_streams -show_packets -show_data"
                              " -show_entries stream=time_base,extradata:packet=pts,duration,data " +
                              QuotedShellPath(path);
  if (!RunShell(command, &output)) return false;
  // Cleared only once the command has succeeded; after a failed run the caller's stream is
  // unchanged.
  stream = ProbedStream();
  std::istringstream lines(output);
  std::string line;
  Bytes* dump = nullptr;  // where hexdump lines go: the packet data or the extradata
  while (std::getline(lines, line)) {
    if (line == "[PACKET]") {
      stream.packets.emplace_back();
      // Adding a packet may move the earlier ones in memory, so a pointer into their data must not
      // be kept.
      dump = nullptr;
    } else if (line == "data=" && !stream.packets.empty()) {
      dump = &stream.packets.back().data;
    } else if (line == "extradata=") {
      dump = &stream.extradata;
    } else if (IsHexdumpLine(line) && dump) {
      AppendHexdumpLine(line, *dump);
    } else if (StartsWith(line, "pts=") && !stream.packets.empty()) {
      // A value that is not a number, such as "N/A", is read as 0.
      stream.packets.back().pts = std::strtoll(line.c_str() + 4, nullptr, 10);
    } else if (StartsWith(line, "duration=") && !stream.packets.empty()) {
      stream.packets.back().duration = std::strtoll(line.c_str() + 9, nullptr, 10);
    } else if (StartsWith(line, "time_base=")) {
      stream.timeBase = TimeBaseUnits(line.substr(10));
    }
  }
  // A time base of 0 also covers one not of the form 1/n, so callers can divide by it after
  // success.
  return stream.timeBase != 0 && !stream.packets.empty();
}

}  // namespace mp4test
