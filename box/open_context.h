// What exists only while Open reads the file: the movie being built, the
// byte cursor it is read with, the settings of this Open, the error report,
// and the bookkeeping of the walks (fragment defaults, held tracks, chapters).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "box/byte_cursor.h"
#include "box/movie.h"

struct IByteSource;
struct IErrorSink;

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

// QuickTime chapter tracks, with the extensions on: the track ids that the
// "tref"/"chap" boxes walked so far name, until the tracks are looked up at
// the end of the movie walk; the chapter track then taken out of the track
// list whose titles are still to be read; and whether one has been taken,
// since one Open reads the titles of one chapter track at most.
struct ChapterTracks {
  std::vector<uint32_t> namedIds;
  std::optional<Mp4Track> waiting;
  bool taken = false;
};

// The settings an Open reads the file with, fixed for the whole Open.
struct OpenSettings {
  bool avoidSeeks = false;
  bool extensions = false;  // the opt-in behaviour beyond the base system
};

struct OpenContext {
  OpenContext(ByteCursor& cursor, Movie& movie, const OpenSettings& settings = OpenSettings())
      : cursor(cursor), movie(movie), avoidSeeks(settings.avoidSeeks), extensions(settings.extensions) {}
  OpenContext(const OpenContext&) = delete;
  OpenContext& operator=(const OpenContext&) = delete;

  ByteCursor& cursor;  // the parser object's: timed text is read with it after Open
  Movie& movie;
  IErrorSink* errorSink = nullptr;
  // The host's byte source (not counted): the file itself, also while the
  // cursor reads inflated movie headers.
  IByteSource* source = nullptr;
  // The settings as they stood when Open began (the parser object reads them
  // there, once); the parsers read only these.
  bool avoidSeeks;
  bool extensions;
  uint64_t movieTimescale = 0;
  // Fragmented movies, with the extensions on.
  std::vector<TrackExtends> trackExtends;
  std::vector<HeldTrack> heldTracks;
  ChapterTracks chapterTracks;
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
