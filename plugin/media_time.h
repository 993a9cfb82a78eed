// Time arithmetic for frame delivery and seeking. Values from the file can be
// anything, so sums and conversions stop at the ends of the signed 64-bit
// range instead of wrapping. Inline: the frame advance converts every
// sample's times.
#pragma once

#include <cstdint>

inline int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? INT64_MAX : INT64_MIN;
}
inline int64_t SaturatingSub(int64_t a, int64_t b) {
  int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? INT64_MAX : INT64_MIN;
}
inline int64_t ClampToInt64(uint64_t value) {
  return value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
}
// Truncation toward zero, held within the signed 64-bit range (NaN gives 0).
inline int64_t TruncateToInt64(double value) {
  if (!(value == value)) return 0;  // NaN
  if (value >= 9223372036854775808.0) return INT64_MAX;
  if (value <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(value);
}
// trunc(units x 10^9 / timescale) in double precision; 0 for a timescale of
// 0, which carries no time.
inline int64_t UnitsToNs(int64_t units, uint64_t timescale) {
  if (timescale == 0) return 0;
  return TruncateToInt64(static_cast<double>(units) * 1e9 / static_cast<double>(timescale));
}
// trunc(edit x 10^9 / timescale) - trunc(-t x 10^9 / timescale).
inline int64_t MediaToNs(int64_t edit, int64_t t, uint64_t timescale) {
  if (timescale == 0) return 0;
  const double scale = static_cast<double>(timescale);
  return SaturatingSub(TruncateToInt64(static_cast<double>(edit) * 1e9 / scale),
                       TruncateToInt64(-static_cast<double>(t) * 1e9 / scale));
}
