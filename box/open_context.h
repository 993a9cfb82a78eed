// What the box, codec and subtitle parsers share with the parser object: the
// one byte cursor, the movie facts, the lists built from the file and the
// error report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "box/byte_cursor.h"
#include "box/growable_array.h"
#include "box/mp4_track.h"
#include "box/shared_bytes.h"

struct IByteSource;
struct IErrorSink;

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

// The defaults of one track's samples in movie fragments ("trex").
struct TrackExtends {
  uint32_t trackId = 0;
  uint32_t descriptionIndex = 0;
  uint32_t duration = 0;
  uint32_t size = 0;
  uint32_t flags = 0;
};

// A track of a fragmented movie whose completion waits until the fragments
// after the movie have been folded into its tables.
struct HeldTrack {
  uint64_t index = 0;        // in the track list
  TrackScratch scratch;
  uint64_t decodeStart = 0;  // decode time of the first sample, media units
};

// How far the movie walks have given the timed-text tracks their script
// headers: the first `tracks` tracks are done, sized by the video track at
// index `video` (kNoTrack when none of them is a video track).
struct TimedTextProgress {
  static constexpr uint64_t kNoTrack = UINT64_MAX;
  uint64_t tracks = 0;
  uint64_t video = kNoTrack;
};

struct OpenContext {
  ByteCursor cursor;
  IErrorSink* errorSink = nullptr;  // valid only while Open runs
  // The host's byte source from the start of Open (not counted): the file
  // itself, also while the cursor reads inflated movie headers.
  IByteSource* source = nullptr;
  bool avoidSeeks = false;
  bool extensions = false;  // the opt-in behaviour beyond the base system
  uint64_t duration = 0;    // nanoseconds
  uint64_t movieTimescale = 0;
  uint64_t startOffset = 0;
  uint64_t readAheadEnd = 0;
  uint64_t scanPosition = 0;
  TrackList tracks;
  ChapterArray chapters;
  GrowableArray<RedirectEntry, Growth::Doubling> redirects;
  SharedBytesRef title;  // the movie's "\xA9nam", UTF-8 (extensions only); empty when none
  // Fragmented movies, with the extensions on; empty outside Open's scan.
  std::vector<TrackExtends> trackExtends;
  std::vector<HeldTrack> heldTracks;
  TimedTextProgress timedTextProgress;
  bool chaptersCut = false;  // chapters beyond the limit were skipped (and reported)

  // Hands "MP4: " + message to the error sink, when there is one.
  void ReportError(const char* message);

  // True when the source holds the byte before absolute position `end`, so
  // that everything before it lies in the file: known from the cursor's
  // reads when they reached it, else a one-byte read.
  bool SourceHolds(uint64_t end);
  // The end of the source's data when it ends before `limit`, else `limit`
  // (also without any source): no read when the cursor's reads reached
  // `limit`, else found by halving, a few one-byte reads. Without seeks only
  // `limit` is tried, and the data the reads have shown is what there is.
  uint64_t SourceEnd(uint64_t limit);
};
