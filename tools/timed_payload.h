// The frames of one subtitle track, as the subtitle writers take them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TimedPayload {
  int64_t startNs = 0;
  std::optional<int64_t> stopNs;
  std::string bytes;
};

// Where event `i` ends: its stop time, else the next event's start, else its
// own start.
int64_t EventEnd(const std::vector<TimedPayload>& events, size_t i);

// hh:mm:ss, the separator, then milliseconds (truncated); negative times count as 0.
std::string ClockTime(int64_t ns, char separator);
