#include "box/movie_box.h"

#include "box/box_reader.h"
#include "box/chapter_track.h"
#include "box/chapters.h"
#include "box/compressed_movie.h"
#include "box/movie_extends.h"
#include "box/reference_movie.h"
#include "box/track_box.h"

uint64_t ToNanoseconds(uint64_t value, uint64_t timescale) {
  // Without a timescale there is no time to convert; callers never keep such values.
  if (timescale == 0) return 0;
  const double quotient = static_cast<double>(value) * 1e9 / static_cast<double>(timescale);
  // 2^64 and above comes out as 2^63, as the hardware conversion gives.
  if (quotient >= 18446744073709551616.0) return uint64_t{1} << 63;
  return static_cast<uint64_t>(quotient);
}

namespace {

bool ParseMovieHeader(OpenContext& parser) {
  ByteCursor& cursor = parser.cursor;
  uint8_t version = 0;
  uint32_t flags = 0;
  if (!ReadFullBoxHeader(cursor, version, flags)) return false;
  uint32_t timescale = 0;
  uint64_t duration = 0;
  if (version == 1) {
    cursor.Skip(16);
    if (!cursor.ReadBE32(timescale) || !cursor.ReadBE64(duration)) return false;
  } else {
    uint32_t shortDuration = 0;
    cursor.Skip(8);
    if (!cursor.ReadBE32(timescale) || !cursor.ReadBE32(shortDuration)) return false;
    duration = shortDuration;
  }
  parser.movieTimescale = timescale;
  if (timescale == 0) {
    parser.ReportError("mvhd timescale is zero.");
    return false;
  }
  parser.movie.duration = ToNanoseconds(duration, timescale);
  return true;
}

// False fails the movie parse. `holdTracks`: the tracks wait for the end of
// the walk, and `extended` tells whether an "mvex" made the movie fragmented.
bool ParseMovieChild(OpenContext& parser, const BoxHeader& child, const BoxSpan& payload, bool holdTracks,
                     bool& extended) {
  switch (child.type) {
    case FourCC("cmov"):
      return ParseCompressedMovie(parser, payload);
    case FourCC("mvhd"):
      return ParseMovieHeader(parser);
    case FourCC("rmra"):
      return ParseReferenceMovie(parser, payload);
    case FourCC("trak"):
      return ParseTrack(parser, payload, holdTracks) != TrackOutcome::Fatal;
    case FourCC("mvex"):
      if (!holdTracks) {
        if (parser.extensions && parser.avoidSeeks)
          parser.ReportError("fragments are not read when the source cannot seek");
        return true;
      }
      ReadMovieExtends(parser, payload);
      extended = true;
      return true;
    case FourCC("udta"):
      return ParseUserData(parser, payload);
    default:
      return true;
  }
}

bool WalkMovie(OpenContext& parser, const BoxSpan& payload, bool holdTracks, bool& extended) {
  BoxWalk walk(parser.cursor, payload);
  BoxHeader child;
  while (walk.Next(child)) {
    if (!ParseMovieChild(parser, child, walk.Child(), holdTracks, extended)) return false;
  }
  return true;
}

}  // namespace

bool ParseMovie(OpenContext& parser, const BoxSpan& payload) {
  const size_t firstHeld = parser.heldTracks.size();
  const uint64_t firstTrack = parser.movie.tracks.Count();
  bool extended = false;
  const bool walked = WalkMovie(parser, payload, FragmentsReadable(parser), extended);
  // Without an "mvex" no fragment belongs to these tracks: they are completed
  // now, also when the walk failed after them.
  if (!extended && !CompleteHeldTracks(parser, firstHeld)) return false;
  if (!walked) return false;
  // The tracks of a fragmented movie are complete only after its fragments.
  if (!extended) TakeChapterTracks(parser, firstTrack);
  return true;
}
