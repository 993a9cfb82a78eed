/*
 * Turns file time units into nanoseconds in double precision, with results held to the signed
 * 64-bit range.
 */
#include "plugin/media_time.h"

int64_t TruncateToInt64(double value) {
  if (!(value == value)) return 0;  // NaN
  // Casting a double outside the range is undefined, so both ends are caught first.
  if (value >= 9223372036854775808.0) return INT64_MAX;
  if (value <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(value);
}

int64_t UnitsToNs(int64_t units, uint64_t timescale) {
  if (timescale == 0) return 0;
  return TruncateToInt64(static_cast<double>(units) * 1e9 / static_cast<double>(timescale));
}

int64_t MediaToNs(int64_t edit, int64_t t, uint64_t timescale) {
  if (timescale == 0) return 0;
  const double scale = static_cast<double>(timescale);
  // Each term is truncated alone: edit 2, t 2, timescale 3 gives 666666666 + 666666666 =
  // 1333333332, not 1333333333.
  return SaturatingSub(TruncateToInt64(static_cast<double>(edit) * 1e9 / scale),
                       TruncateToInt64(-static_cast<double>(t) * 1e9 / scale));
}
