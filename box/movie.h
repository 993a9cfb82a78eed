// What Open builds from the file and the parser object serves after it: the
// tracks, chapters, redirects, title and times.
#pragma once

#include <cstdint>
#include <string>

#include "box/growable_array.h"
#include "box/mp4_track.h"
#include "box/shared_bytes.h"

struct RedirectEntry {
  std::string type;  // the four characters of the data reference type
  std::string ref;   // the data reference bytes as stored
};

// Element of the chapter array, read in place by hosts: 16 bytes.
struct ChapterRecord {
  uint64_t start = 0;    // 100-nanosecond units, as stored
  SharedBytesRef title;  // UTF-8, no terminator
};
static_assert(sizeof(ChapterRecord) == 16, "chapter record is 16 bytes");

// Hosts read the chapter array in place, so it keeps their growth rule.
using ChapterArray = GrowableArray<ChapterRecord>;
// The tracks in file order; a track's index here is its index everywhere.
using TrackList = GrowableArray<Mp4Track, Growth::Doubling>;

struct Movie {
  uint64_t startOffset = 0;   // where the movie data begins: chunk offsets count from it
  uint64_t scanPosition = 0;  // where the top-level scan stopped ("SegmentTop")
  uint64_t duration = 0;      // nanoseconds
  TrackList tracks;
  ChapterArray chapters;
  GrowableArray<RedirectEntry, Growth::Doubling> redirects;
  SharedBytesRef title;  // the movie's "\xA9nam", UTF-8 (extensions only); empty when none

  // What a failed Open appended must not outlive it: nothing could walk it,
  // and a later Open starts clean.
  void Clear() {
    tracks.Clear();
    chapters.Clear();
    redirects.Clear();
    title.Reset();
    duration = 0;
  }
};
