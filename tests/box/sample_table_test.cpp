/*
 * Feeds hand-built "stbl" boxes to ParseSampleTable and checks the tables it fills, the outcome it
 * returns and the messages it reports. ParseTables enters the box and runs the walk; results
 * appear in the MovieParser's track, except the chunk runs, which go to its scratch data. Kept
 * means the walk went through, Dropped gives up this track, and Fatal marks damaged data. Tests
 * that reach a sample description set the handler type and data references first, since no
 * surrounding boxes supply them here.
 */
#include "box/sample_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/box/movie_parse.h"

namespace mp4test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the sample table walk over an "stbl" holding `children`.
TrackOutcome ParseTables(MovieParser& movie) {
  // EnterBox runs while the arguments are evaluated, so the cursor is already at the payload when
  // the walk starts. Use a new MovieParser for each call: tables left from an earlier walk would
  // count as duplicates.
  return ParseSampleTable(movie.parser, movie.track, movie.scratch, movie.EnterBox());
}

// The count is passed separately from the entries, so a test can claim more entries than the box
// holds.
Bytes Table(std::string_view type, uint32_t count, const Bytes& entries) {
  return FullBox(type, 0, 0, {U32(count), entries});
}

TEST(SampleTableTest, TimeRunsAndTheirTotal) {
  // The total is 1000 * 1001 + 1 * 0xFFFFFFFF. Reading the second delta as -1 would give 1000999
  // instead.
  MovieParser movie(Box("stbl", {Table("stts", 2, Cat({U32(1000), U32(1001), U32(1), U32(0xFFFFFFFF)})),
                                 Table("ctts", 2, Cat({U32(3), I32(-200), U32(7), U32(100)}))}));
  EXPECT_EQ(ParseTables(movie), TrackOutcome::Kept);
  ASSERT_EQ(movie.track.timeToSample.size(), 2u);
  EXPECT_EQ(movie.track.timeToSample[0].count, 1000u);
  EXPECT_EQ(movie.track.timeToSample[0].delta, 1001u);
  // Deltas count as unsigned in the total.
  EXPECT_EQ(movie.track.sampleTimeTotal, uint64_t{1001000} + 0xFFFFFFFFu);
  ASSERT_EQ(movie.track.compositionOffsets.size(), 2u);
  // The offset is stored as raw 32 bits; code that reads it has to cast it back to get the sign.
  EXPECT_EQ(static_cast<int32_t>(movie.track.compositionOffsets[0].delta), -200);
  EXPECT_EQ(movie.track.compositionOffsets[1].count, 7u);
}

TEST(SampleTableTest, ChunkRunsAndOffsets) {
  MovieParser stco(Box("stbl", {Table("stsc", 2, Cat({U32(1), U32(10), U32(1), U32(3), U32(5), U32(2)})),
                                Table("stco", 2, Cat({U32(0xFFFFFFFF), U32(48)}))}));
  EXPECT_EQ(ParseTables(stco), TrackOutcome::Kept);
  // Runs are kept as written, with chunk numbers and description indexes still counted from 1.
  ASSERT_EQ(stco.scratch.chunkRuns.size(), 2u);
  EXPECT_EQ(stco.scratch.chunkRuns[1].firstChunk, 3u);
  EXPECT_EQ(stco.scratch.chunkRuns[1].samplesPerChunk, 5u);
  EXPECT_EQ(stco.scratch.chunkRuns[1].descriptionIndex, 2u);
  ASSERT_EQ(stco.track.chunks.size(), 2u);
  EXPECT_EQ(stco.track.chunks[0].offset, 0xFFFFFFFFu);  // zero-extended
  EXPECT_EQ(stco.track.chunks[1].offset, 48u);

  // The value needs more than 32 bits, so cutting it to the stco width would show.
  MovieParser co64(Box("stbl", {Table("co64", 1, U64(0x123456789AULL))}));
  EXPECT_EQ(ParseTables(co64), TrackOutcome::Kept);
  ASSERT_EQ(co64.track.chunks.size(), 1u);
  EXPECT_EQ(co64.track.chunks[0].offset, 0x123456789AULL);
}

TEST(SampleTableTest, SampleSizes) {
  // One size for the whole track is kept as a single entry, not 500 copies. The length of
  // sampleSizes is therefore not the number of samples; sampleCount is.
  MovieParser constant(Box("stbl", {FullBox("stsz", 0, 0, {U32(1024), U32(500)})}));
  EXPECT_EQ(ParseTables(constant), TrackOutcome::Kept);
  EXPECT_EQ(constant.track.sampleCount, 500u);
  EXPECT_EQ(constant.track.sampleSizes, std::vector<uint32_t>{1024});

  // A common size of 0 means that a size per sample follows the count.
  MovieParser each(Box("stbl", {FullBox("stsz", 0, 0, {U32(0), U32(3), U32(7), U32(8), U32(9)})}));
  EXPECT_EQ(ParseTables(each), TrackOutcome::Kept);
  EXPECT_EQ(each.track.sampleCount, 3u);
  EXPECT_EQ(each.track.sampleSizes, (std::vector<uint32_t>{7, 8, 9}));
}

// Three reserved bytes and the field size come before the count, which is why Table cannot build
// this box.
Bytes CompactSizes(uint8_t fieldSize, uint32_t count, const Bytes& fields) {
  return FullBox("stz2", 0, 0, {Zeros(3), U8(fieldSize), U32(count), fields});
}

TEST(SampleTableTest, CompactSampleSizes) {
  struct Case {
    const char* name;
    Bytes box;
    std::vector<uint32_t> sizes;
  };
  // Each box holds exactly the bytes its fields need, so reading one more would be refused.
  const Case cases[] = {
      {"4 bits, odd count", CompactSizes(4, 3, Bytes{0x12, 0x30}), {1, 2, 3}},
      {"4 bits, even count", CompactSizes(4, 4, Bytes{0x12, 0x34}), {1, 2, 3, 4}},
      {"4 bits, one sample", CompactSizes(4, 1, Bytes{0xF0}), {15}},
      {"8 bits", CompactSizes(8, 3, Bytes{208, 209, 255}), {208, 209, 255}},
      {"16 bits", CompactSizes(16, 2, Cat({U16(2), U16(0xFFFF)})), {2, 0xFFFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieParser movie(Box("stbl", {c.box}));
    EXPECT_EQ(ParseTables(movie), TrackOutcome::Kept);
    EXPECT_EQ(movie.track.sampleCount, c.sizes.size());
    EXPECT_EQ(movie.track.sampleSizes, c.sizes);
  }
}

TEST(SampleTableTest, CompactFieldSizeMustBe4Or8Or16) {
  // Two 12-bit fields would fill exactly these 3 bytes, so the field size is the one thing wrong
  // with the box.
  MovieParser movie(Box("stbl", {CompactSizes(12, 2, Bytes{1, 2, 3})}));
  EXPECT_EQ(ParseTables(movie), TrackOutcome::Fatal);
  EXPECT_THAT(movie.Messages(), ElementsAre("MP4: invalid field_size in stz2."));
}

TEST(SampleTableTest, SyncSamplesBecomeZeroBased) {
  // An entry of 0 is not refused; subtracting 1 wraps it to 0xFFFFFFFF.
  MovieParser listed(Box("stbl", {Table("stss", 4, Cat({U32(1), U32(31), U32(61), U32(0)}))}));
  EXPECT_EQ(ParseTables(listed), TrackOutcome::Kept);
  EXPECT_EQ(listed.track.syncSamples, (std::vector<uint32_t>{0, 30, 60, 0xFFFFFFFF}));

  // A table without entries becomes a list holding just the first sample.
  MovieParser none(Box("stbl", {Table("stss", 0, Bytes{})}));
  EXPECT_EQ(ParseTables(none), TrackOutcome::Kept);
  EXPECT_EQ(none.track.syncSamples, std::vector<uint32_t>{0});
}

TEST(SampleTableTest, SecondTableBoxIsRefusedOnceTheFirstFilledIt) {
  struct Case {
    Bytes first;
    Bytes second;
    const char* message;
  };
  const Bytes run = Cat({U32(1), U32(1)});
  // stco and co64 fill the same table, and so do stsz and stz2, so either one blocks the other.
  // The second stsc is refused although it is empty. An empty stss counts as a first table because
  // it already left sample 0 in the list.
  const Case cases[] = {
      {Table("stts", 1, run), Table("stts", 1, run), "MP4: duplicate stts."},
      {Table("ctts", 1, run), Table("ctts", 1, run), "MP4: duplicate ctts."},
      {Table("stsc", 1, Cat({U32(1), U32(1), U32(1)})), Table("stsc", 0, Bytes{}), "MP4: duplicate stsc."},
      {Table("stco", 1, U32(8)), Table("co64", 1, U64(8)), "MP4: duplicate stco/co64."},
      {FullBox("stsz", 0, 0, {U32(4), U32(9)}), CompactSizes(8, 1, U8(1)), "MP4: duplicate stsz/stz2."},
      {CompactSizes(8, 1, U8(1)), FullBox("stsz", 0, 0, {U32(4), U32(9)}), "MP4: duplicate stsz/stz2."},
      {Table("stss", 0, Bytes{}), Table("stss", 1, U32(1)), "MP4: duplicate stss."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    MovieParser movie(Box("stbl", {c.first, c.second}));
    EXPECT_EQ(ParseTables(movie), TrackOutcome::Fatal);
    EXPECT_THAT(movie.Messages(), ElementsAre(c.message));
  }
}

// The duplicate check looks at whether the table has contents, not whether a box was seen. The
// second stts gives 4 * 25 = 100, and the stz2 may fill the sizes an empty stsz left open.
TEST(SampleTableTest, EmptyFirstTableBoxDoesNotCount) {
  MovieParser movie(Box("stbl", {Table("stts", 0, Bytes{}), Table("stts", 1, Cat({U32(4), U32(25)})),
                                 FullBox("stsz", 0, 0, {U32(0), U32(0)}), CompactSizes(8, 2, Bytes{5, 6})}));
  EXPECT_EQ(ParseTables(movie), TrackOutcome::Kept);
  EXPECT_EQ(movie.track.sampleTimeTotal, 100u);
  EXPECT_EQ(movie.track.sampleSizes, (std::vector<uint32_t>{5, 6}));
}

TEST(SampleTableTest, CountsTheBoxCannotHoldAreRefused) {
  struct Case {
    const char* name;
    Bytes fits;     // a count that exactly fills the box
    Bytes tooMany;  // the same entries with a count one larger
  };
  const Bytes runs = Cat({U32(1), U32(2), U32(3), U32(4)});
  // The 16 bytes of `runs` hold four 32-bit entries, or two of the 8-byte stts, ctts and co64
  // entries; an stsc run takes 12 bytes. Two bytes hold four 4-bit fields, and a fifth would need
  // a third byte.
  const Case cases[] = {
      {"stts", Table("stts", 2, runs), Table("stts", 3, runs)},
      {"ctts", Table("ctts", 2, runs), Table("ctts", 3, runs)},
      {"stsc", Table("stsc", 1, Cat({U32(1), U32(2), U32(3)})), Table("stsc", 2, Cat({U32(1), U32(2), U32(3)}))},
      {"stco", Table("stco", 4, runs), Table("stco", 5, runs)},
      {"co64", Table("co64", 2, runs), Table("co64", 3, runs)},
      {"stss", Table("stss", 4, runs), Table("stss", 5, runs)},
      {"stsz", FullBox("stsz", 0, 0, {U32(0), U32(4), runs}), FullBox("stsz", 0, 0, {U32(0), U32(5), runs})},
      {"stz2/4", CompactSizes(4, 4, Bytes{1, 2}), CompactSizes(4, 5, Bytes{1, 2})},
      {"stz2/8", CompactSizes(8, 2, Bytes{1, 2}), CompactSizes(8, 3, Bytes{1, 2})},
      {"stz2/16", CompactSizes(16, 1, Bytes{1, 2}), CompactSizes(16, 2, Bytes{1, 2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A box after the table: a count that overran would read into it.
    const Bytes after = Box("free", Zeros(64));
    MovieParser fits(Box("stbl", {c.fits, after}));
    EXPECT_EQ(ParseTables(fits), TrackOutcome::Kept);
    MovieParser tooMany(Box("stbl", {c.tooMany, after}));
    EXPECT_EQ(ParseTables(tooMany), TrackOutcome::Fatal);
    EXPECT_THAT(tooMany.Messages(), IsEmpty());
  }
}

TEST(SampleTableTest, HugeCountInABoxLargerThanTheFileFailsWithoutSizingMemory) {
  // A box claiming 2 GB with a count of 200 million runs, in a file of 60 bytes.
  MovieParser movie(Cat({U32(0x7FFFFFFF), Type("stbl"), U32(0x7FFFFFF0), Type("ctts"), U32(0), U32(200000000),
                         U32(1), U32(1), U32(2)}));
  // 200 million runs of 8 bytes are 1.6 GB, which fits the claimed box, so comparing the count
  // with the box size does not catch it. Memory must not be reserved from the count before the
  // data has been seen to exist.
  EXPECT_EQ(ParseTables(movie), TrackOutcome::Fatal);
  EXPECT_TRUE(movie.track.compositionOffsets.capacity() < 100000u);
}

TEST(SampleTableTest, TruncatedTableIsFatal) {
  MovieParser movie(Cat({U32(100), Type("stbl"), U32(92), Type("stts"), U32(0), U32(10), U32(1)}));
  EXPECT_EQ(ParseTables(movie), TrackOutcome::Fatal);
}

Bytes Descriptions(uint32_t count, const Bytes& entries) { return Table("stsd", count, entries); }

TEST(SampleDescriptionTest, CountsOtherThanOneDropTheTrack) {
  // After the 8-byte header come 6 reserved bytes, the data reference index and 70 more bytes,
  // which together make the 78 fixed bytes of a video entry.
  const Bytes entry = Box("avc1", {Zeros(6), U16(1), Zeros(70)});
  struct Case {
    uint32_t count;
    Bytes entries;
    const char* message;
  };
  const Case cases[] = {
      {0, Bytes{}, "MP4: no sample descriptions in track header"},
      {2, Cat({entry, entry}), "MP4: number of entries in stsd != 1"},
  };
  for (const Case& c : cases) {
    MovieParser movie(Box("stbl", {Descriptions(c.count, c.entries), Table("stts", 1, Cat({U32(1), U32(1)}))}));
    // A valid handler and a self-contained reference leave the entry count as the only reason to
    // drop the track.
    movie.track.handlerType = FourCC("vide");
    movie.scratch.dataReferences = {1};
    EXPECT_EQ(ParseTables(movie), TrackOutcome::Dropped);
    EXPECT_THAT(movie.Messages(), ElementsAre(c.message));
    // The walk stops at a dropped track.
    EXPECT_TRUE(movie.track.timeToSample.empty());
  }
}

TEST(SampleDescriptionTest, UnsupportedHandlersAreDroppedSilently) {
  MovieParser movie(Box("stbl", {Descriptions(1, Box("rtp ", {Zeros(6), U16(1), Zeros(8)}))}));
  movie.track.handlerType = FourCC("hint");
  movie.scratch.dataReferences = {1};
  EXPECT_EQ(ParseTables(movie), TrackOutcome::Dropped);
  EXPECT_THAT(movie.Messages(), IsEmpty());
  // The codec tag is already set when the handler is turned down, so a filled tag does not mean
  // the track was kept.
  EXPECT_EQ(movie.track.codecTag, FourCC("rtp "));
}

}  // namespace
}  // namespace mp4test
