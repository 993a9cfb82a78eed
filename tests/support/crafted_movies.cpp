/*
 * Assembles complete MP4 files in memory for scaling tests. Most builders fill a MovieSpec and let
 * BuildMovieFile lay out the boxes and chunk offsets; the redirect movie has no media and is
 * joined by hand. The fragment and repeated-movie builders append to an already built file, which
 * leaves its stored offsets valid because no earlier byte moves.
 */
#include "tests/support/crafted_movies.h"

#include <cstddef>
#include <string>

#include "tests/support/movie_fixtures.h"

namespace mp4test {
namespace {

// The track carries a description but no samples. ManyFragmentsMovie leaves it so, to get empty
// tables; a caller that wants media in the movie box must add samples.
TrackSpec SmallVideoTrack() {
  TrackSpec track;
  track.sampleEntries = {VideoSampleEntry("avc1", 320, 240, Box("avcC", Bytes{1, 0x64, 0, 0x1F, 0xFF, 0xE0, 0}))};
  return track;
}

TrackSpec AudioTrack(uint32_t samples) {
  TrackSpec audio;
  audio.handler = "soun";
  audio.timescale = 8000;
  audio.sampleDelta = 160;
  audio.sampleEntries = {SoundSampleEntry("samr", 1, 16, 8000, Box("damr", Bytes(9, 0)))};
  // Each sample is 13 bytes filled with the low byte of its index, so the contents repeat after
  // 256 samples.
  for (uint32_t i = 0; i < samples; ++i) audio.samples.push_back(Bytes(13, static_cast<uint8_t>(i)));
  return audio;
}

// Chapter n is titled "Chapter n" and starts at n * 10000000, so numbering and times run on across
// successive lists. The count is stored in one byte, so it must not exceed 255.
Bytes ChapterList(uint32_t first, uint32_t count) {
  Bytes entries;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string title = "Chapter " + std::to_string(first + i);
    Append(entries, Cat({U64(uint64_t{first + i} * 10000000), PString(title)}));
  }
  return FullBox("chpl", 1, 0, {U32(0), U8(static_cast<uint8_t>(count)), entries});
}

}  // namespace

Bytes ManyRedirectsMovie(uint32_t count) {
  const Bytes reference = Text("http://a.b/c.m");
  Bytes descriptions;
  // Each redirect takes 42 bytes: 8 for the rmda header, 12 for the rdrf header with version and
  // flags, 4 for the type, 4 for the length and 14 for the URL.
  descriptions.reserve(size_t{count} * 42);
  for (uint32_t i = 0; i < count; ++i)
    Append(descriptions,
           Box("rmda", FullBox("rdrf", 0, 0, {Type("url "), U32(static_cast<uint32_t>(reference.size())), reference})));
  return Cat({FileTypeBox(), Box("moov", {MovieHeaderBox(1000, 0), Box("rmra", descriptions)})});
}

Bytes CopiedAudioTracksMovie(uint32_t copies, uint32_t samples) {
  MovieSpec movie;
  movie.tracks.assign(copies, AudioTrack(samples));
  return BuildMovieFile(movie).bytes;
}

Bytes ManyChaptersMovie(uint32_t count) {
  Bytes lists;
  // For 600 chapters this writes lists of 255, 255 and 90, starting at chapters 0, 255 and 510.
  for (uint32_t first = 0; first < count; first += 255)
    Append(lists, ChapterList(first, count - first < 255 ? count - first : 255));
  TrackSpec video = SmallVideoTrack();
  video.samples = {Bytes(10, 1)};
  MovieSpec movie;
  movie.tracks = {video};
  movie.moreMovie = Box("udta", lists);
  return BuildMovieFile(movie).bytes;
}

Bytes ManyFragmentsMovie(uint32_t count, uint32_t tracks) {
  constexpr uint32_t kBaseIsMoof = 0x20000;   // tfhd: offsets count from the moof
  constexpr uint32_t kRunFields = 0x1 | 0x200;  // trun: data offset, sample sizes
  constexpr uint32_t kSampleSize = 16;
  MovieSpec movie;
  movie.tracks.assign(tracks, SmallVideoTrack());
  Bytes defaults;
  // trex: description 1, 40 units a sample, no size, sync samples.
  for (uint32_t id = 1; id <= tracks; ++id) Append(defaults, FullBox("trex", 0, 0, {U32(id), U32(1), U32(40), U32(0), U32(0)}));
  movie.moreMovie = Box("mvex", defaults);
  Bytes file = BuildMovieFile(movie).bytes;
  for (uint32_t i = 0; i < count; ++i) {
    // With three tracks the ids run 3, 2, 1, 3 and so on. The remainder needs at least one track
    // when there are fragments.
    const uint32_t trackId = tracks - i % tracks;
    const auto fragment = [&](uint32_t dataOffset) {
      return Box("moof", {FullBox("mfhd", 0, 0, U32(i + 1)),
                          Box("traf", {FullBox("tfhd", 0, kBaseIsMoof, U32(trackId)),
                                       FullBox("trun", 0, kRunFields, {U32(1), U32(dataOffset), U32(kSampleSize)})})});
    };
    // The data offset has a fixed width, so a trial fragment with offset 0 has the final size. The
    // moof is 72 bytes, so the run's data offset is 80, just past the 8-byte mdat header.
    const uint32_t moofSize = static_cast<uint32_t>(fragment(0).size());
    Append(file, fragment(moofSize + 8));
    Append(file, Box("mdat", Bytes(kSampleSize, static_cast<uint8_t>(i))));
  }
  return file;
}

Bytes ManyFontsTextMovie(uint32_t count) {
  Bytes fonts = U16(static_cast<uint16_t>(count));
  // Ids start at 2 because the default style names font 1. With 65535 fonts the last id wraps to
  // 0, which still differs from 1.
  for (uint32_t i = 0; i < count; ++i) Append(fonts, Cat({U16(static_cast<uint16_t>(i + 2)), PString("F")}));
  // Display flags, justifications, background, text box, then the default
  // style: characters 0-0, font 1, plain, size 18, opaque white.
  const Bytes style = Cat({U16(0), U16(0), U16(1), U8(0), U8(18), U32(0xFFFFFFFF)});
  TrackSpec text;
  text.handler = "text";
  text.sampleEntries = {SampleEntryBox("tx3g", Cat({U32(0), U8(1), U8(0xFF), U32(0), Bytes(8, 0), style,
                                                    Box("ftab", fonts)}))};
  text.samples.assign(count, Cat({U16(1), Text("x")}));
  MovieSpec movie;
  movie.tracks = {text};
  return BuildMovieFile(movie).bytes;
}

Bytes ManyMovieBoxesMovie(uint32_t count) {
  MovieSpec one;
  one.tracks = {AudioTrack(1)};
  const MovieFile built = BuildMovieFile(one);
  // Every copy's chunk offset points at the first copy's sample, which stays
  // where it was built.
  const auto movie = built.bytes.begin() + static_cast<std::ptrdiff_t>(built.movieOffset);
  Bytes file = built.bytes;
  // The iterators point into the built bytes, not into the growing copy, so reallocation of the
  // copy cannot invalidate them. A count of 0 still gives one movie box.
  for (uint32_t i = 1; i < count; ++i) file.insert(file.end(), movie, movie + static_cast<std::ptrdiff_t>(built.movieSize));
  return file;
}

}  // namespace mp4test
