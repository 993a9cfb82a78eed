// Movies of a few hundred bytes in which any one box can be replaced, for the
// tests that feed the parser object broken tables, counts and sizes:
//
//   ftyp (24 bytes), mdat (8 + media) at 24, so the media starts at
//   kTinyMediaStart; then moov: mvhd, one trak per TinyTrack, moreMovie.
//
// A TinyTrack left as it is holds four samples of 16 bytes, in one chunk at
// kTinyMediaStart, 40 ms each, of an "avc1" video track.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/box_builder.h"

namespace mp4test {

constexpr uint32_t kTinyMediaStart = 32;

struct TinyTrack {
  std::string handler = "vide";
  std::optional<Bytes> handlerBox;      // replaces the "hdlr"
  std::optional<Bytes> dataReferences;  // replaces the "dref" (one self-contained "url ")
  Bytes sampleEntry;                    // the stsd entry; empty: a small "avc1"
  std::optional<Bytes> stsd;            // replaces the whole "stsd"
  // Each replaces its table when set (an empty value leaves the box out).
  std::optional<Bytes> stts, stsc, stsz, stco;
  Bytes moreSampleTable;  // further "stbl" children ("ctts", "stss", ...)
  Bytes moreTrack;        // further "trak" children ("edts", ...)
};

struct TinyMovie {
  std::vector<TinyTrack> tracks = {TinyTrack{}};
  Bytes media = Bytes(64, 0x5A);
  Bytes moreMovie;  // further "moov" children
};

Bytes BuildTinyMovie(const TinyMovie& movie);
// The "moov" box alone (for packing into a compressed header).
Bytes TinyMovieBox(const TinyMovie& movie);

// The tiny movie with one change: its one track replaced, one table of that
// track replaced, one box more in the track's sample table, in the track, or
// in the movie (whose track may go), or another sample entry.
Bytes WithTrack(const TinyTrack& track);
Bytes WithTable(std::optional<Bytes> TinyTrack::*table, const Bytes& box);
Bytes WithSampleTableBox(const Bytes& box);
Bytes WithTrackBox(const Bytes& box);
Bytes WithMovieBoxes(const Bytes& boxes, bool keepTrack = true);
Bytes WithEntry(const char* handler, const Bytes& entry);

// A table box: full box header, the 32-bit entry count, then the entries.
Bytes TableBox(std::string_view type, uint32_t count, const Bytes& entries = {});

// A "tx3g" sample entry with the given font table payload.
Bytes TimedTextEntry(const Bytes& fontTable);
// A timed-text sample: text length, text, then the modifier boxes.
Bytes TimedTextSample(std::string_view text, const Bytes& modifiers = {});
// A "text" track over `samples` laid out one after another from
// kTinyMediaStart, one chunk, each lasting `delta` ms; the movie's media must
// hold them (see TimedTextMovie).
TinyTrack TimedTextTrack(const std::vector<Bytes>& samples, uint32_t delta = 1000);
TinyMovie TimedTextMovie(const std::vector<Bytes>& samples, uint32_t delta = 1000);

// zlib's compressed form of `bytes`.
Bytes Deflated(const Bytes& bytes);
// A "cmov" holding `movie` compressed, with the declared uncompressed size.
Bytes CompressedMovie(const Bytes& movie, uint32_t declaredSize);

}  // namespace mp4test
