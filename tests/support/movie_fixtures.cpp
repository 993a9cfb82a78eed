/*
 * Builds a playable-layout MP4 from a MovieSpec: file type, movie box and media data, in either
 * order of the last two. BuildMovieFile splits each track into chunks, interleaves them into the
 * payload and notes their offsets. It then builds the movie box twice, first to learn its size and
 * then with final offsets. The helpers mirror the box nesting, from sample tables up through media
 * and track to movie, and the sample entry builders supply the descriptions that a TrackSpec
 * holds.
 */
#include "tests/support/movie_fixtures.h"

#include <algorithm>
#include <cassert>

namespace mp4test {
namespace {

constexpr uint32_t kFixedOne = 0x10000;  // 1.0 in 16.16

// A "tkhd" or "mvhd" matrix: the unit matrix or a clockwise quarter turn, then the translation.
Bytes TrackMatrix(uint32_t rotation, int16_t x, int16_t y) {
  // This is -1.0 in 16.16. A rotation other than 90, 180 or 270 leaves the unit matrix.
  const uint32_t minusOne = 0xFFFF0000;
  uint32_t a = kFixedOne, b = 0, c = 0, d = kFixedOne;
  if (rotation == 90) a = 0, b = kFixedOne, c = minusOne, d = 0;
  if (rotation == 180) a = minusOne, d = minusOne;
  if (rotation == 270) a = 0, b = minusOne, c = kFixedOne, d = 0;
  // The translation is scaled to 16.16, so x = -5 is stored as -327680. The last matrix entry is
  // 2.30, where 0x40000000 is 1.0.
  return Cat({U32(a), U32(b), U32(0), U32(c), U32(d), U32(0), I32(int32_t{x} * 65536), I32(int32_t{y} * 65536),
              U32(0x40000000)});
}

struct Chunk {
  size_t firstSample = 0;
  size_t sampleCount = 0;
};

// Seven samples at three per chunk give chunks of 3, 3 and 1. A samplesPerChunk of 0 puts all
// samples in one chunk, and a track without samples has no chunks. BuildMovieFile and
// SampleTableBox both call this, so the offsets and the chunk runs agree.
std::vector<Chunk> ChunksOf(const TrackSpec& track) {
  std::vector<Chunk> chunks;
  const size_t count = track.samples.size();
  const size_t perChunk = track.samplesPerChunk ? track.samplesPerChunk : std::max<size_t>(count, 1);
  for (size_t first = 0; first < count; first += perChunk)
    chunks.push_back({first, std::min(perChunk, count - first)});
  return chunks;
}

// An explicit timeToSample list is used as given and is not checked against the number of samples.
// Otherwise one run covers them all.
std::vector<TimeRun> TimeRunsOf(const TrackSpec& track) {
  if (!track.timeToSample.empty()) return track.timeToSample;
  if (track.samples.empty()) return {};
  return {{static_cast<uint32_t>(track.samples.size()), track.sampleDelta}};
}

uint32_t MediaDuration(const TrackSpec& track) {
  uint64_t total = 0;
  // The product is widened first so that a long run does not wrap before it is added.
  for (const TimeRun& run : TimeRunsOf(track)) total += uint64_t{run.count} * run.delta;
  return static_cast<uint32_t>(total);
}

Bytes TimeRunBox(std::string_view type, const std::vector<TimeRun>& runs) {
  Bytes entries;
  for (const TimeRun& run : runs) Append(entries, Cat({U32(run.count), U32(run.delta)}));
  return FullBox(type, 0, 0, {U32(static_cast<uint32_t>(runs.size())), entries});
}

// "stsc": runs of equal chunks (the last chunk possibly shorter) of one
// sample description.
Bytes ChunkRunBox(const std::vector<Chunk>& chunks, const std::vector<uint32_t>& descriptions) {
  // Chunks beyond the end of the list use description 1.
  const auto description = [&descriptions](size_t i) { return i < descriptions.size() ? descriptions[i] : 1u; };
  Bytes entries;
  uint32_t runs = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    // Comparing with the previous chunk is enough, since a skipped chunk equals the first of its
    // run. Chunks of 3, 3 and 1 samples give two entries: from chunk 1 with 3 samples, and from
    // chunk 3 with 1.
    if (i > 0 && chunks[i].sampleCount == chunks[i - 1].sampleCount && description(i) == description(i - 1))
      continue;
    Append(entries, Cat({U32(static_cast<uint32_t>(i + 1)), U32(static_cast<uint32_t>(chunks[i].sampleCount)),
                         U32(description(i))}));
    ++runs;
  }
  return FullBox("stsc", 0, 0, {U32(runs), entries});
}

// The entry width depends on largeOffsets alone, never on the values. BuildMovieFile relies on
// this when it measures the box before the offsets are final.
Bytes ChunkOffsetBox(const TrackSpec& track, const std::vector<uint64_t>& offsets) {
  Bytes entries;
  for (uint64_t offset : offsets) {
    assert(track.largeOffsets || offset <= UINT32_MAX);
    Append(entries, track.largeOffsets ? U64(offset) : U32(static_cast<uint32_t>(offset)));
  }
  return FullBox(track.largeOffsets ? "co64" : "stco", 0, 0, {U32(static_cast<uint32_t>(offsets.size())), entries});
}

Bytes SampleSizeBox(const TrackSpec& track) {
  Bytes entries;
  for (const Bytes& sample : track.samples) Append(entries, U32(static_cast<uint32_t>(sample.size())));
  // The leading 0 is the common sample size; zero says that a table of individual sizes follows.
  return FullBox("stsz", 0, 0, {U32(0), U32(static_cast<uint32_t>(track.samples.size())), entries});
}

Bytes SampleTableBox(const TrackSpec& track, const std::vector<uint64_t>& chunkOffsets) {
  Bytes descriptions;
  for (const Bytes& entry : track.sampleEntries) Append(descriptions, entry);
  Bytes children = Cat({FullBox("stsd", 0, 0, {U32(static_cast<uint32_t>(track.sampleEntries.size())), descriptions}),
                        TimeRunBox("stts", TimeRunsOf(track))});
  if (!track.compositionOffsets.empty()) Append(children, TimeRunBox("ctts", track.compositionOffsets));
  Append(children, ChunkRunBox(ChunksOf(track), track.chunkDescriptions));
  Append(children, SampleSizeBox(track));
  Append(children, ChunkOffsetBox(track, chunkOffsets));
  // Without syncSamples no stss is written, which means every sample is a sync sample. A present
  // but empty list writes an stss with no entries, which means none is.
  if (track.syncSamples) {
    Bytes entries;
    for (uint32_t number : *track.syncSamples) Append(entries, U32(number));
    Append(children, FullBox("stss", 0, 0, {U32(static_cast<uint32_t>(track.syncSamples->size())), entries}));
  }
  Append(children, track.moreSampleTable);
  return Box("stbl", children);
}

Bytes MediaHeaderForHandler(std::string_view handler) {
  if (handler == "vide") return FullBox("vmhd", 0, 1, Zeros(8));
  if (handler == "soun") return FullBox("smhd", 0, 0, Zeros(4));
  return FullBox("nmhd", 0, 0, Bytes{});
}

// The mdhd duration is in the track's own timescale, while TrackBox converts it to the movie's.
// Flag 1 on the "url " entry says that the media is in this same file, so chunk offsets are
// positions in it.
Bytes MediaBox(const TrackSpec& track, const std::vector<uint64_t>& chunkOffsets) {
  assert(track.handler.size() == 4);
  return Box("mdia", {
      FullBox("mdhd", 0, 0, {U32(0), U32(0), U32(track.timescale), U32(MediaDuration(track)), U16(track.language), U16(0)}),
      FullBox("hdlr", 0, 0, {U32(0), Type(track.handler), Zeros(12), CString(track.handlerName)}),
      Box("minf", {
          MediaHeaderForHandler(track.handler),
          Box("dinf", {FullBox("dref", 0, 0, {U32(1), FullBox("url ", 0, 1, Bytes{})})}),
          SampleTableBox(track, chunkOffsets),
      }),
  });
}

Bytes EditBox(const std::vector<EditEntry>& edits) {
  Bytes entries;
  for (const EditEntry& edit : edits)
    Append(entries, Cat({U32(edit.segmentDuration), I32(edit.mediaTime), U32(edit.rate)}));
  return Box("edts", {FullBox("elst", 0, 0, {U32(static_cast<uint32_t>(edits.size())), entries})});
}

Bytes TrackBox(const TrackSpec& track, uint32_t trackId, uint32_t movieTimescale,
               const std::vector<uint64_t>& chunkOffsets) {
  // Five samples of 160 units at 8000 per second last 800 units, which is 100 at a movie timescale
  // of 1000. The division rounds down, and a timescale of 0 gives duration 0 instead of a division
  // by zero.
  const uint64_t duration =
      track.timescale ? uint64_t{MediaDuration(track)} * movieTimescale / track.timescale : 0;
  // Flags 3 mark the track as enabled and used in the movie. The volume is 8.8, so 0x0100 is full
  // volume for sound; width and height are 16.16.
  Bytes children = FullBox("tkhd", 0, 3, {
      U32(0), U32(0), U32(trackId), U32(0), U32(static_cast<uint32_t>(duration)), Zeros(8),
      U16(0), U16(0), U16(track.handler == "soun" ? 0x0100 : 0), U16(0),
      TrackMatrix(track.rotation, track.translationX, track.translationY),
      U32(uint32_t{track.width} << 16), U32(uint32_t{track.height} << 16),
  });
  Append(children, track.moreTrack);
  if (!track.edits.empty()) Append(children, EditBox(track.edits));
  Append(children, MediaBox(track, chunkOffsets));
  return Box("trak", children);
}

// Needs one offset list for each track, even an empty one. Track ids are positions in the list
// counted from 1.
Bytes MovieBox(const MovieSpec& movie, const std::vector<std::vector<uint64_t>>& chunkOffsets) {
  Bytes children = MovieHeaderBox(movie.timescale, movie.duration);
  for (size_t t = 0; t < movie.tracks.size(); ++t)
    Append(children, TrackBox(movie.tracks[t], static_cast<uint32_t>(t + 1), movie.timescale, chunkOffsets[t]));
  Append(children, movie.moreMovie);
  return Box("moov", children);
}

void Shift(std::vector<std::vector<uint64_t>>& offsets, uint64_t by) {
  for (auto& list : offsets)
    for (uint64_t& offset : list) offset += by;
}

}  // namespace

uint16_t PackedLanguage(std::string_view letters) {
  // Each lower-case letter becomes 1 to 26 and takes 5 bits: "eng" is 5, 14, 7, which packs to
  // 0x15C7.
  assert(letters.size() == 3);
  return static_cast<uint16_t>(((letters[0] - 0x60) << 10) | ((letters[1] - 0x60) << 5) | (letters[2] - 0x60));
}

Bytes FileTypeBox() { return Box("ftyp", {Type("isom"), U32(0x200), Type("isom"), Type("mp41")}); }

Bytes MovieHeaderBox(uint32_t timescale, uint32_t duration) {
  return FullBox("mvhd", 0, 0, {U32(0), U32(0), U32(timescale), U32(duration), U32(kFixedOne), U16(0x0100),
                                Zeros(10), TrackMatrix(0, 0, 0), Zeros(24), U32(1)});
}

// After six reserved bytes comes data reference 1, the single entry that MediaBox writes in its
// dref.
Bytes SampleEntryBox(std::string_view type, const Bytes& body) { return Box(type, {Zeros(6), U16(1), body}); }

Bytes PhoneMetadataEntry() { return Box("mett", {CString("application/vnd.gps.location")}); }

Bytes ProtectionSchemeBox(std::string_view originalFormat, std::string_view scheme) {
  return Box("sinf", {Box("frma", Type(originalFormat)), FullBox("schm", 0, 0, {Type(scheme), U32(0x10000)}),
                      Box("schi", Bytes{})});
}

// The child boxes follow 78 bytes of fixed fields, counting the 8 from SampleEntryBox. 0x00480000
// is 72 dpi in 16.16, and the final -1 means no colour table.
Bytes VideoSampleEntry(std::string_view type, uint16_t width, uint16_t height, const Bytes& children) {
  return SampleEntryBox(type, Cat({Zeros(16), U16(width), U16(height), U32(0x00480000), U32(0x00480000), U32(0),
                                   U16(1), Zeros(32), U16(24), I16(-1), children}));
}

Bytes SoundSampleEntry(std::string_view type, uint16_t channels, uint16_t sampleSize, uint16_t rate,
                       const Bytes& children) {
  return SampleEntryBox(type, Cat({Zeros(8), U16(channels), U16(sampleSize), U16(0), U16(0),
                                   U32(uint32_t{rate} << 16), children}));
}

Bytes QuickTimeTextEntry(std::string_view fontName, const Bytes& children) {
  return SampleEntryBox("text", Cat({U32(0), U32(1), U16(0), U16(0), U16(0), I16(0), I16(0), I16(120), I16(160),
                                     Zeros(8), U16(3), U16(0), U8(0), U16(0), U16(0xFFFF), U16(0xFFFF), U16(0xFFFF),
                                     PString(fontName), children}));
}

MovieFile BuildMovieFile(const MovieSpec& movie) {
  MovieFile file;
  const size_t trackCount = movie.tracks.size();
  std::vector<std::vector<Chunk>> chunks(trackCount);
  size_t mostChunks = 0;
  for (size_t t = 0; t < trackCount; ++t) {
    chunks[t] = ChunksOf(movie.tracks[t]);
    mostChunks = std::max(mostChunks, chunks[t].size());
  }

  // The mdat payload, with offsets relative to its start for now.
  Bytes media;
  std::vector<std::vector<uint64_t>> chunkOffsets(trackCount);
  file.sampleOffsets.assign(trackCount, {});
  // Chunks are taken in turn across the tracks. With two chunks in the first track and one in the
  // second, the order is first, second, first; a track that has run out is passed over.
  for (size_t c = 0; c < mostChunks; ++c) {
    for (size_t t = 0; t < trackCount; ++t) {
      if (c >= chunks[t].size()) continue;
      // Taken before the chunk's samples are appended, so it equals the offset of its first
      // sample.
      chunkOffsets[t].push_back(media.size());
      const Chunk& chunk = chunks[t][c];
      for (size_t s = chunk.firstSample; s < chunk.firstSample + chunk.sampleCount; ++s) {
        file.sampleOffsets[t].push_back(media.size());
        Append(media, movie.tracks[t].samples[s]);
      }
    }
  }

  // The movie box's size does not depend on the offset values it holds.
  const Bytes fileType = FileTypeBox();
  const uint64_t movieSize = MovieBox(movie, chunkOffsets).size();
  // The 8 is the mdat header. With a 24-byte file type box and a 600-byte movie box, the payload
  // starts at 632 when the movie comes first and at 32 otherwise.
  const uint64_t mediaStart = fileType.size() + (movie.movieFirst ? movieSize : 0) + 8;
  Shift(chunkOffsets, mediaStart);
  Shift(file.sampleOffsets, mediaStart);
  // Must follow the shift, or the tables would hold offsets relative to the payload.
  const Bytes movieBox = MovieBox(movie, chunkOffsets);
  const Bytes mediaBox = Box("mdat", media);
  file.movieOffset = fileType.size() + (movie.movieFirst ? 0 : mediaBox.size());
  file.movieSize = movieBox.size();
  file.bytes = movie.movieFirst ? Cat({fileType, movieBox, mediaBox}) : Cat({fileType, mediaBox, movieBox});
  return file;
}

}  // namespace mp4test
