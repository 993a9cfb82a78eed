// The edit list: where a track starts in its media, or how long it waits
// before its first sample.
#include <cstdint>

#include "box/track_parts.h"

namespace {

constexpr uint32_t kRateOne = 0x10000;  // 1.0 in 16.16

}  // namespace

void ApplyEmptyEditDelay(const ParserState& parser, Mp4Track& track, const TrackScratch& scratch) {
  // Without a movie timescale (no "mvhd" yet) the delay cannot be converted.
  if (!scratch.emptyEditPending || track.timescale == 0 || parser.movieTimescale == 0) return;
  const unsigned __int128 delay = static_cast<unsigned __int128>(scratch.emptyEditDuration) * track.timescale /
                                  parser.movieTimescale;
  track.editOffset = delay > INT64_MAX ? INT64_MAX : static_cast<int64_t>(delay);
}

bool ReadEditList(ParserState& parser, Mp4Track& track, TrackScratch& scratch) {
  ByteCursor& cursor = parser.cursor;
  uint8_t version = 0;
  uint32_t flags = 0;
  uint32_t count = 0;
  if (!ReadFullBoxHeader(cursor, version, flags) || !cursor.ReadBE32(count)) return false;
  // Longer lists describe more than a start shift; they are not followed.
  if (count == 0 || count >= 4) return true;

  track.editOffset = 0;
  scratch.emptyEditPending = false;
  uint64_t duration = 0;
  int64_t mediaTime = 0;
  uint32_t rate = 0;
  if (!ReadEditEntry(cursor, version, duration, mediaTime, rate)) return false;
  if (count == 1) {
    if (mediaTime > 0) track.editOffset = -mediaTime;
  } else if (count == 2) {
    if (mediaTime < 0 && rate == kRateOne) {
      scratch.emptyEditPending = true;
      scratch.emptyEditDuration = duration;
      ApplyEmptyEditDelay(parser, track, scratch);
    }
    if (!ReadEditEntry(cursor, version, duration, mediaTime, rate)) return false;
  }
  return true;
}
