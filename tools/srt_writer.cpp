#include "tools/srt_writer.h"

std::string BuildSrt(const std::vector<TimedPayload>& cues) {
  std::string srt;
  size_t number = 0;
  for (size_t i = 0; i < cues.size(); ++i) {
    std::string text = cues[i].bytes;
    // A blank line ends a cue, so the cue's own trailing line ends and zero bytes go.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '\0')) text.pop_back();
    if (text.empty()) continue;
    srt += std::to_string(++number) + "\n" + ClockTime(cues[i].startNs, ',') + " --> " +
           ClockTime(EventEnd(cues, i), ',') + "\n" + text + "\n\n";
  }
  return srt;
}
