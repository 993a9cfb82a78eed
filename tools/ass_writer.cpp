#include "tools/ass_writer.h"

#include <cstdio>

namespace {

// h:mm:ss.cc, rounded to the nearest hundredth of a second.
std::string AssTime(int64_t ns) {
  const uint64_t centiseconds = (static_cast<uint64_t>(ns < 0 ? 0 : ns) + 5000000) / 10000000;
  char text[40];
  std::snprintf(text, sizeof text, "%llu:%02u:%02u.%02u", static_cast<unsigned long long>(centiseconds / 360000),
                static_cast<unsigned>(centiseconds / 6000 % 60), static_cast<unsigned>(centiseconds / 100 % 60),
                static_cast<unsigned>(centiseconds % 100));
  return text;
}

// An event line keeps its text's line feeds; in a script a line break inside
// a Dialogue line is written \N.
void AppendText(std::string_view text, std::string* out) {
  for (char c : text) {
    if (c == '\n') out->append("\\N");
    else if (c != '\r') out->push_back(c);
  }
}

}  // namespace

std::string BuildAssScript(std::string_view header, const std::vector<TimedPayload>& events, size_t* skipped) {
  std::string script(header);
  if (!script.empty() && script.back() != '\n') script.push_back('\n');
  script +=
      "\n[Events]\n"
      "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginT, MarginB, Effect, Text\n";
  *skipped = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    // The event line: read order, layer, then the fields a Dialogue line has after its times.
    const std::string_view line = events[i].bytes;
    const size_t layerStart = line.find(',');
    const size_t layerEnd = layerStart == std::string_view::npos ? layerStart : line.find(',', layerStart + 1);
    if (layerEnd == std::string_view::npos) {
      ++*skipped;
      continue;
    }
    script += "Dialogue: ";
    script.append(line.substr(layerStart + 1, layerEnd - layerStart - 1));
    script += "," + AssTime(events[i].startNs) + "," + AssTime(EventEnd(events, i)) + ",";
    AppendText(line.substr(layerEnd + 1), &script);
    script.push_back('\n');
  }
  return script;
}
