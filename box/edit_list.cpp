// The edit list: where a track starts in its media, or how long it waits
// before its first sample.
#include "box/edit_list.h"

#include <cstdint>

#include "box/box_reader.h"

namespace {

constexpr uint32_t kRateOne = 0x10000;  // 1.0 in 16.16

}  // namespace

void ApplyEmptyEditDelay(const OpenContext& parser, Mp4Track& track, const TrackScratch& scratch) {
  // Without a movie timescale (no "mvhd" yet) the delay cannot be converted.
  if (!scratch.emptyEditPending || track.timescale == 0 || parser.movieTimescale == 0) return;
  const __int128 delay = static_cast<__int128>(static_cast<unsigned __int128>(scratch.emptyEditDuration) *
                                               track.timescale / parser.movieTimescale);
  // The delayed track starts where the second edit enters its media: ffmpeg
  // writes this for video with B-frames that begins after the audio.
  const __int128 offset = delay - scratch.emptyEditMediaStart;
  track.editOffset = offset > INT64_MAX ? INT64_MAX : static_cast<int64_t>(offset);
}

bool ReadEditList(OpenContext& parser, Mp4Track& track, TrackScratch& scratch) {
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
    return true;
  }
  if (count != 2) return true;
  const bool emptyFirst = mediaTime < 0 && rate == kRateOne;
  const uint64_t delay = duration;
  if (!ReadEditEntry(cursor, version, duration, mediaTime, rate)) return false;
  if (!emptyFirst) return true;
  scratch.emptyEditPending = true;
  scratch.emptyEditDuration = delay;
  // A second edit that is empty too enters no media.
  scratch.emptyEditMediaStart = mediaTime > 0 ? mediaTime : 0;
  ApplyEmptyEditDelay(parser, track, scratch);
  return true;
}
