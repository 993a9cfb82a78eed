// The movie files other tests build must parse into the tables they describe,
// with every sample where the chunk table says.
#include "tests/support/movie_fixtures.h"

#include <gtest/gtest.h>

#include "tests/box/movie_parse.h"

namespace mp4test {
namespace {

// Sizes and fill bytes both grow by one per sample, so a sample read from the wrong place or in
// the wrong order differs from its neighbours. Video(0x10, 5, 2) gives sizes 10 to 14 filled with
// 0x10 to 0x14. A `perChunk` of 0 puts the whole track into one chunk.
TrackSpec Video(uint8_t fill, size_t samples, uint32_t perChunk) {
  TrackSpec track;
  track.width = 64;
  track.height = 48;
  track.sampleEntries = {VideoSampleEntry("avc1", 64, 48, Box("avcC", Bytes{1, 0x42, 0, 0x1E, 0xFF}))};
  for (size_t i = 0; i < samples; ++i) track.samples.push_back(Bytes(10 + i, static_cast<uint8_t>(fill + i)));
  track.samplesPerChunk = perChunk;
  return track;
}

// Where each sample lies by the parsed tables: chunk offset plus the sizes
// before it in its chunk.
std::vector<uint64_t> SamplePositions(const Mp4Track& track) {
  std::vector<uint64_t> positions;
  // Counts through the whole track and is not reset per chunk, because SampleSize takes the index
  // within the track. With sizes 10 to 14 and two samples per chunk, the second chunk starts at
  // sample 2 and its second sample lies 12 bytes further on.
  uint32_t sample = 0;
  for (const ChunkEntry& chunk : track.chunks) {
    uint64_t position = chunk.offset;
    for (uint32_t i = 0; i < chunk.samples; ++i, ++sample) {
      positions.push_back(position);
      position += track.SampleSize(sample);
    }
  }
  return positions;
}

TEST(MovieFixturesTest, SamplesLieWhereTheTablesSay) {
  for (bool movieFirst : {true, false}) {
    for (bool largeOffsets : {false, true}) {
      SCOPED_TRACE(std::string(movieFirst ? "moov first" : "mdat first") + (largeOffsets ? ", co64" : ", stco"));
      MovieSpec plan;
      plan.movieFirst = movieFirst;
      plan.tracks = {Video(0x10, 5, 2), Video(0x80, 3, 0)};
      // The offset width varies for the second track alone.
      plan.tracks[1].largeOffsets = largeOffsets;
      const MovieFile file = BuildMovieFile(plan);
      MovieParser movie(file.bytes);
      ASSERT_TRUE(movie.ParseMovieBox());
      ASSERT_EQ(movie.parser.movie.tracks.Count(), 2u);
      for (size_t t = 0; t < 2; ++t) {
        const Mp4Track& track = movie.parser.movie.tracks[t];
        EXPECT_EQ(track.sampleCount, plan.tracks[t].samples.size());
        const std::vector<uint64_t> positions = SamplePositions(track);
        EXPECT_EQ(positions, file.sampleOffsets[t]);
        // Both limits are needed: a wrong number of positions was reported above without ending
        // the test, and the loop must not index past the shorter list.
        for (size_t s = 0; s < positions.size() && s < plan.tracks[t].samples.size(); ++s) {
          const Bytes& payload = plan.tracks[t].samples[s];
          EXPECT_EQ(Bytes(file.bytes.begin() + positions[s], file.bytes.begin() + positions[s] + payload.size()), payload);
        }
      }
      EXPECT_EQ(movie.parser.movie.tracks[0].chunks.size(), 3u);  // 2 + 2 + 1 samples
      EXPECT_EQ(movie.parser.movie.tracks[1].chunks.size(), 1u);
    }
  }
}

TEST(MovieFixturesTest, TrackFactsAndOptionalTables) {
  MovieSpec plan;
  // Differs from the track's 90000 so that a mix-up of the two timescales shows in the edit
  // offset.
  plan.timescale = 600;
  TrackSpec track = Video(1, 4, 0);
  track.timescale = 90000;
  track.language = PackedLanguage("fra");
  track.translationX = -3;
  // The empty edit lasts 600 / 600 = 1 second, which is 90000 in track units. The second edit
  // starts at media time 0 and takes nothing off.
  track.edits = {{600, -1, 0x10000}, {1000, 0, 0x10000}};
  // The total is 3 * 3000 + 1 * 1500 = 10500.
  track.timeToSample = {{3, 3000}, {1, 1500}};
  track.compositionOffsets = {{4, 3000}};
  // Sample numbers in the file start at 1, those in the parsed track at 0, so 1 and 3 become 0 and
  // 2.
  track.syncSamples = std::vector<uint32_t>{1, 3};
  plan.tracks = {track};
  MovieParser movie(BuildMovieFile(plan).bytes);
  ASSERT_TRUE(movie.ParseMovieBox());
  ASSERT_EQ(movie.parser.movie.tracks.Count(), 1u);
  const Mp4Track& parsed = movie.parser.movie.tracks[0];
  EXPECT_STREQ(parsed.language, "fra");
  EXPECT_EQ(parsed.timescale, 90000u);
  EXPECT_EQ(parsed.editOffset, 90000);  // one second of empty edit
  EXPECT_EQ(parsed.translationX, -3 * 65536);
  EXPECT_EQ(parsed.displayWidth, 64u << 16);
  EXPECT_EQ(parsed.sampleTimeTotal, 10500u);
  ASSERT_EQ(parsed.compositionOffsets.size(), 1u);
  EXPECT_EQ(parsed.syncSamples, (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(movie.parser.movieTimescale, 600u);
}

}  // namespace
}  // namespace mp4test
