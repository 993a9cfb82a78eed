/*
 * Works out when subtitle events end and formats their times as text.
 */
#include "tools/timed_payload.h"

#include <cstdio>

int64_t EventEnd(const std::vector<TimedPayload>& events, size_t i) {
  if (events[i].stopNs) return *events[i].stopNs;
  // The last event without a stop time gets zero length.
  return i + 1 < events.size() ? events[i + 1].startNs : events[i].startNs;
}

std::string ClockTime(int64_t ns, char separator) {
  // For example, 3,723,004,000,000 ns is 3,723,004 ms, which prints as 01:02:03,004 with a comma
  // separator.
  const uint64_t ms = static_cast<uint64_t>(ns < 0 ? 0 : ns) / 1000000;
  char text[40];
  std::snprintf(text, sizeof text, "%02llu:%02u:%02u%c%03u", static_cast<unsigned long long>(ms / 3600000),
                static_cast<unsigned>(ms / 60000 % 60), static_cast<unsigned>(ms / 1000 % 60), separator,
                static_cast<unsigned>(ms % 1000));
  return text;
}
