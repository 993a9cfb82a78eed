/*
 * Builds small MP4 files in memory for parser tests, complete by default, with single boxes that a
 * test can replace or add. The With... helpers fill in a field of a track or movie description and
 * pass it to BuildTinyMovie, which writes the file type, the media and then the movie box. Sample
 * tables find the media through a fixed offset, so what comes before the media must keep its size,
 * while the movie box behind it may grow freely. The functions share no mutable state.
 */
#include "tests/plugin/tiny_movies.h"

#include <zlib.h>

#include "tests/support/movie_fixtures.h"

namespace mp4test {
namespace {

// Four samples of 40 units give the duration of 160 written in the movie and media headers.
constexpr uint32_t kSamples = 4;
constexpr uint32_t kSampleSize = 16;

// A replacement that is set but empty removes the box altogether. The result refers to one of the
// arguments, so with a temporary as `normal` it must be used within the same full expression.
const Bytes& Or(const std::optional<Bytes>& replacement, const Bytes& normal) {
  return replacement ? *replacement : normal;
}

// Describes one chunk holding all the samples. A replaced stsd wins over sampleEntry, which is
// then ignored.
Bytes SampleTable(const TinyTrack& track) {
  const Bytes entry = track.sampleEntry.empty() ? VideoSampleEntry("avc1", 16, 16, Box("avcC", Bytes{1, 100, 0, 10}))
                                                : track.sampleEntry;
  Bytes sizes;
  for (uint32_t i = 0; i < kSamples; ++i) Append(sizes, U32(kSampleSize));
  return Box("stbl", {
                         Or(track.stsd, FullBox("stsd", 0, 0, {U32(1), entry})),
                         Or(track.stts, TableBox("stts", 1, Cat({U32(kSamples), U32(40)}))),
                         Or(track.stsc, TableBox("stsc", 1, Cat({U32(1), U32(kSamples), U32(1)}))),
                         Or(track.stsz, FullBox("stsz", 0, 0, {U32(0), U32(kSamples), sizes})),
                         Or(track.stco, TableBox("stco", 1, U32(kTinyMediaStart))),
                         track.moreSampleTable,
                     });
}

Bytes TrackBox(const TinyTrack& track) {
  // A handler other than sound or video, such as "text", gets the null media header.
  const Bytes mediaHeader = track.handler == "soun"   ? FullBox("smhd", 0, 0, Zeros(4))
                            : track.handler == "vide" ? FullBox("vmhd", 0, 1, Zeros(8))
                                                      : FullBox("nmhd", 0, 0, Bytes{});
  // The matrix is the identity, and width and height are 16.16 fixed point, so 16 << 16 means 16
  // pixels.
  const Bytes tkhd = FullBox("tkhd", 0, 3,
                             {Zeros(20), Zeros(16), U32(0x10000), Zeros(12), U32(0x10000), Zeros(12), U32(0x40000000),
                              U32(16u << 16), U32(16u << 16)});
  return Box(
      "trak",
      {
          tkhd,
          track.moreTrack,
          Box("mdia",
              {
                  FullBox("mdhd", 0, 0, {U32(0), U32(0), U32(1000), U32(160), U16(0x15C7), U16(0)}),
                  Or(track.handlerBox,
                     FullBox("hdlr", 0, 0, {U32(0), Type(track.handler), Zeros(12), CString("tiny")})),
                  Box("minf",
                      {
                          mediaHeader,
                          Box("dinf", {Or(track.dataReferences, TableBox("dref", 1, FullBox("url ", 0, 1, Bytes{})))}),
                          SampleTable(track),
                      }),
              }),
      });
}

}  // namespace

// The count is written as given and not compared with the entries, so a test can declare more or
// fewer than there are.
Bytes TableBox(std::string_view type, uint32_t count, const Bytes& entries) {
  return FullBox(type, 0, 0, {U32(count), entries});
}

Bytes TinyMovieBox(const TinyMovie& movie) {
  Bytes children = MovieHeaderBox(1000, 160);
  for (const TinyTrack& track : movie.tracks) Append(children, TrackBox(track));
  Append(children, movie.moreMovie);
  return Box("moov", children);
}

Bytes BuildTinyMovie(const TinyMovie& movie) {
  // These 24 bytes and the 8-byte mdat header put the media at offset 32, the place the chunk
  // offset has to name.
  const Bytes fileType = Box("ftyp", {Type("isom"), U32(0x200), Type("isom"), Type("mp41")});
  return Cat({fileType, Box("mdat", movie.media), TinyMovieBox(movie)});
}

Bytes WithTrack(const TinyTrack& track) {
  TinyMovie movie;
  movie.tracks = {track};
  return BuildTinyMovie(movie);
}

// The member pointer selects which default box gives way, as in WithTable(&TinyTrack::stts, box).
Bytes WithTable(std::optional<Bytes> TinyTrack::*table, const Bytes& box) {
  TinyTrack track;
  track.*table = box;
  return WithTrack(track);
}

// The box goes in after the default tables and replaces none of them.
Bytes WithSampleTableBox(const Bytes& box) {
  TinyTrack track;
  track.moreSampleTable = box;
  return WithTrack(track);
}

Bytes WithTrackBox(const Bytes& box) {
  TinyTrack track;
  track.moreTrack = box;
  return WithTrack(track);
}

Bytes WithMovieBoxes(const Bytes& boxes, bool keepTrack) {
  TinyMovie movie;
  if (!keepTrack) movie.tracks.clear();
  movie.moreMovie = boxes;
  return BuildTinyMovie(movie);
}

// The handler also decides the media header. An empty entry would bring back the default avc1 one.
Bytes WithEntry(const char* handler, const Bytes& entry) {
  TinyTrack track;
  track.handler = handler;
  track.sampleEntry = entry;
  return WithTrack(track);
}

// Justification 1 and 0xFF, which is -1 as a signed byte, mean bottom centre. The default style
// names font 1, so the font table should define that ID.
Bytes TimedTextEntry(const Bytes& fontTable) {
  return SampleEntryBox("tx3g",
                        Cat({U32(0), U8(1), U8(0xFF), U32(0), Zeros(8),
                             Cat({U16(0), U16(0), U16(1), U8(0), U8(18), U32(0xFFFFFFFF)}), Box("ftab", fontTable)}));
}

// The length covers the text alone, which is how a reader finds where the modifier boxes begin.
Bytes TimedTextSample(std::string_view text, const Bytes& modifiers) {
  return Cat({U16(static_cast<uint16_t>(text.size())), Text(text), modifiers});
}

// Timed-text samples vary in number and size, so the default tables are replaced. The chunk offset
// stays, so the media must hold these samples back to back and in this order, as TimedTextMovie
// arranges.
TinyTrack TimedTextTrack(const std::vector<Bytes>& samples, uint32_t delta) {
  TinyTrack track;
  track.handler = "text";
  track.sampleEntry = TimedTextEntry(Cat({U16(1), U16(1), PString("Serif")}));
  Bytes sizes;
  for (const Bytes& sample : samples) Append(sizes, U32(static_cast<uint32_t>(sample.size())));
  const uint32_t count = static_cast<uint32_t>(samples.size());
  track.stts = TableBox("stts", 1, Cat({U32(count), U32(delta)}));
  track.stsc = TableBox("stsc", 1, Cat({U32(1), U32(count), U32(1)}));
  track.stsz = FullBox("stsz", 0, 0, {U32(0), U32(count), sizes});
  return track;
}

TinyMovie TimedTextMovie(const std::vector<Bytes>& samples, uint32_t delta) {
  TinyMovie movie;
  movie.tracks = {TimedTextTrack(samples, delta)};
  movie.media.clear();
  for (const Bytes& sample : samples) Append(movie.media, sample);
  return movie;
}

Bytes Deflated(const Bytes& bytes) {
  // compress2 takes the buffer's capacity in `length` and leaves the compressed size there, hence
  // the resize afterwards. On failure the result is empty.
  uLongf length = compressBound(bytes.size());
  Bytes out(length);
  if (compress2(out.data(), &length, bytes.data(), bytes.size(), 9) != Z_OK) return {};
  out.resize(length);
  return out;
}

// Returns the cmov box only; the caller puts it inside a moov. The declared size is independent of
// the real one, so a test can make them disagree.
Bytes CompressedMovie(const Bytes& movie, uint32_t declaredSize) {
  return Box("cmov", {Box("dcom", Type("zlib")), Box("cmvd", {U32(declaredSize), Deflated(movie)})});
}

}  // namespace mp4test
