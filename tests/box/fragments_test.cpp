// Fragmented movies read by Open's scan with the extensions on: the "trex"
// and "tfhd" defaults, the data offsets, "tfdt", several trafs and runs, sync
// samples from the sample flags, movies with and without samples of their
// own, the refusals, and the scan with the extensions off.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "box/track_box.h"
#include "plugin/open_scan.h"
#include "tests/box/movie_parse.h"
#include "tests/support/crafted_movies.h"
#include "tests/support/movie_fixtures.h"

namespace mp4test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Pair;

constexpr uint32_t kNonSync = 0x10000;       // sample_is_non_sync_sample
constexpr uint32_t kSyncFlags = 0x02000000;  // depends on no other sample
// A "tfhd" flag: data offsets count from the first byte of the enclosing moof.
constexpr uint32_t kBaseIsMoof = 0x20000;
// "trun" flags.
constexpr uint32_t kDataOffset = 0x1;
// One 32-bit flags word for sample 0 follows the data offset and replaces that sample's default
// flags.
constexpr uint32_t kFirstFlags = 0x4;
// This flag and the next three each add a 32-bit field to every sample's entry, stored in the
// order duration, size, flags, composition offset.
constexpr uint32_t kDurations = 0x100;
constexpr uint32_t kSizes = 0x200;
constexpr uint32_t kFlags = 0x400;
constexpr uint32_t kOffsets = 0x800;

const char kInvalid[] = "MP4: invalid track fragment skipped.";
// Given when data runs past the end of the file. Data that would begin before the file, or at an
// impossible base, gets the other message.
const char kOutside[] = "MP4: track fragment data lies outside the file; skipped.";

// The description index is passed last, so that it can default to 1, but is stored second, right
// after the track id.
Bytes Trex(uint32_t trackId, uint32_t duration, uint32_t size, uint32_t flags, uint32_t descriptionIndex = 1) {
  return FullBox("trex", 0, 0, {U32(trackId), U32(descriptionIndex), U32(duration), U32(size), U32(flags)});
}

// The fields must be those the flags name, in the box's order: 64-bit base data offset,
// description index, duration, size, sample flags. Nothing here checks the match, so a wrong pair
// simply yields a malformed box.
Bytes Tfhd(uint32_t flags, uint32_t trackId, std::initializer_list<Bytes> fields = {}) {
  return FullBox("tfhd", 0, flags, {U32(trackId), Cat(fields)});
}
Bytes Tfhd(uint32_t flags, uint32_t trackId, const Bytes& field) { return Tfhd(flags, trackId, {field}); }

// Version 1 of the box, which stores the decode time in 64 bits.
Bytes Tfdt(uint64_t time) { return FullBox("tfdt", 1, 0, U64(time)); }

// `fields`: the data offset and first-sample flags the flags name, then the
// per-sample fields.
Bytes Trun(uint32_t flags, uint32_t count, std::initializer_list<Bytes> fields) {
  // The count is written as given, whatever the fields hold; the refusal tests use this to claim
  // more samples than are present.
  return FullBox("trun", 0, flags, {U32(count), Cat(fields)});
}
Bytes Trun(uint32_t flags, uint32_t count, const Bytes& field) { return Trun(flags, count, {field}); }

Bytes Traf(std::initializer_list<Bytes> children) { return Box("traf", children); }

// Where a fragment's media starts, from the moof's first byte and from the
// start of the file.
struct DataStart {
  // Goes into a run's data offset when the moof is the base. The offset from the file start serves
  // as an explicit base and as the chunk offset the tests expect.
  uint32_t fromMoof = 0;
  uint64_t fromFile = 0;
};

// Appends a "moof" whose trafs `trafs` builds, and an "mdat" of `media`.
DataStart AppendFragment(Bytes& file, const Bytes& media, const std::function<Bytes(const DataStart&)>& trafs) {
  // The moof's size does not depend on the offsets it holds.
  const uint32_t moofSize = static_cast<uint32_t>(Box("moof", {FullBox("mfhd", 0, 0, U32(1)), trafs({})}).size());
  // The 8 skips the header of the "mdat" that follows. For a moof of 100 bytes appended to a file
  // of 1000, the media starts 108 bytes from the moof and 1108 from the file's start. The file's
  // size has to be taken before the moof is appended.
  const DataStart start{moofSize + 8, file.size() + moofSize + 8};
  // The second call of `trafs`; the first, with zero offsets, only measured the size. The callback
  // must therefore return the same number of bytes whatever offsets it is given.
  Append(file, Box("moof", {FullBox("mfhd", 0, 0, U32(1)), trafs(start)}));
  Append(file, Box("mdat", media));
  return start;
}

// A fragment of one traf for `trackId` with one run of per-sample sizes at
// the moof's data, the first sample's flags given.
DataStart AppendSizedFragment(Bytes& file, uint32_t trackId, const std::vector<uint32_t>& sizes,
                              const Bytes& moreTraf = {}) {
  Bytes media;
  Bytes fields;
  for (uint32_t size : sizes) {
    // Fills each sample with its own size as the byte value, so sizes 3 and 4 make 7 bytes of
    // media.
    Append(media, Bytes(size, static_cast<uint8_t>(size)));
    Append(fields, U32(size));
  }
  // The run carries sizes alone, so durations and sample flags come from the "trex". `moreTraf`
  // lands between the header and the run, which is where a "tfdt" belongs, and adds nothing when
  // empty.
  return AppendFragment(file, media, [&](const DataStart& start) {
    return Traf({Tfhd(kBaseIsMoof, trackId), moreTraf,
                 Trun(kDataOffset | kSizes, static_cast<uint32_t>(sizes.size()), Cat({U32(start.fromMoof), fields}))});
  });
}

// Has a sample description but no samples, so unless a test adds some, only fragments can fill it.
TrackSpec VideoTrack() {
  TrackSpec track;
  track.sampleEntries = {VideoSampleEntry("avc1", 320, 240, Box("avcC", Bytes{1, 2, 3}))};
  return track;
}

// The movie of `tracks` with an "mvex" of `trex` boxes.
Bytes FragmentedMovie(std::vector<TrackSpec> tracks, const Bytes& trex) {
  // `trex` may be several boxes joined together, one for each track. The returned bytes end where
  // the first fragment can be appended.
  MovieSpec movie;
  movie.tracks = std::move(tracks);
  movie.moreMovie = Box("mvex", trex);
  return BuildMovieFile(movie).bytes;
}

// A track whose movie tables say `count` samples of `size` bytes, `delta` units each, in one chunk.
TrackSpec ConstantSizeTrack(uint32_t count, uint32_t size, uint32_t delta) {
  TrackSpec track = VideoTrack();
  // With a non-zero common size "stsz" lists no individual sizes, so a few dozen bytes can claim
  // billions of samples. No media is written for them, and the single chunk is simply said to
  // start at 0.
  track.moreSampleTable = Cat({FullBox("stts", 0, 0, {U32(1), U32(count), U32(delta)}),
                               FullBox("stsc", 0, 0, {U32(1), U32(1), U32(count), U32(1)}),
                               FullBox("stco", 0, 0, {U32(1), U32(0)}), FullBox("stsz", 0, 0, {U32(size), U32(count)})});
  return track;
}

std::vector<std::pair<uint32_t, int32_t>> Runs(const std::vector<TimeRun>& runs) {
  std::vector<std::pair<uint32_t, int32_t>> pairs;
  // The signed cast lets one helper serve both durations and composition offsets, which may be
  // negative.
  for (const TimeRun& run : runs) pairs.emplace_back(run.count, static_cast<int32_t>(run.delta));
  return pairs;
}

std::vector<uint64_t> ChunkOffsets(const Mp4Track& track) {
  std::vector<uint64_t> offsets;
  for (const ChunkEntry& chunk : track.chunks) offsets.push_back(chunk.offset);
  return offsets;
}

std::vector<uint32_t> ChunkSamples(const Mp4Track& track) {
  std::vector<uint32_t> samples;
  for (const ChunkEntry& chunk : track.chunks) samples.push_back(chunk.samples);
  return samples;
}

class FragmentsTest : public ::testing::Test {
 protected:
  // Open's scan over `file`, placed at `start` in the source.
  HRESULT Scan(const Bytes& file, uint64_t start = 0) {
    // A new parser for each scan, so a test can scan repeatedly without tracks or messages carried
    // over. `start` zero bytes stand in front of the file, as when the movie begins inside a
    // larger source.
    movie = std::make_unique<MovieParser>(Cat({Zeros(start), file}));
    movie->parser.extensions = extensions;
    movie->parser.avoidSeeks = avoidSeeks;
    // The start offset and the cursor are set separately: the first tells the parser where the
    // file's offsets count from, the second where the scan begins reading.
    movie->parser.movie.startOffset = start;
    movie->parser.cursor.Seek(start);
    return ScanTopLevelBoxes(movie->parser);
  }
  // Valid only after Scan, which creates the parser that this and the next two helpers look into.
  uint64_t TrackCount() const { return movie->parser.movie.tracks.Count(); }
  const Mp4Track& Track(uint64_t index) const { return movie->parser.movie.tracks[index]; }
  std::vector<std::string> Messages() const { return movie->Messages(); }

  // Copied into the parser by Scan, so a test has to change these settings before it scans.
  bool extensions = true;
  bool avoidSeeks = false;
  std::unique_ptr<MovieParser> movie;
};

TEST_F(FragmentsTest, EmptyMovieTablesTakeEveryFragmentsSamples) {
  // The default duration is 40, the default size is 0, and samples are non-sync unless a run says
  // otherwise. The sizes therefore have to come from the runs.
  Bytes file = FragmentedMovie({VideoTrack()}, Trex(1, 40, 0, kNonSync));
  const DataStart first = AppendFragment(file, Bytes(33, 1), [](const DataStart& start) {
    return Traf({Tfhd(kBaseIsMoof, 1), Tfdt(0),
                 Trun(kDataOffset | kFirstFlags | kSizes, 3,
                      {U32(start.fromMoof), U32(kSyncFlags), U32(10), U32(11), U32(12)})});
  });
  const DataStart second = AppendFragment(file, Bytes(27, 2), [](const DataStart& start) {
    // 120 is 3 * 40, the end of the first fragment, so the decode time adds neither a gap nor a
    // delay.
    return Traf({Tfhd(kBaseIsMoof, 1), Tfdt(120),
                 Trun(kDataOffset | kFirstFlags | kSizes, 2, {U32(start.fromMoof), U32(kSyncFlags), U32(13), U32(14)})});
  });

  ASSERT_EQ(Scan(file), S_OK);
  ASSERT_EQ(TrackCount(), 1u);
  const Mp4Track& track = Track(0);
  EXPECT_EQ(track.trackId, 1u);
  EXPECT_EQ(track.sampleCount, 5u);
  EXPECT_THAT(track.sampleSizes, ElementsAre(10, 11, 12, 13, 14));
  // Each run becomes one chunk placed at its data, and the chunks keep the order of the fragments.
  EXPECT_THAT(ChunkOffsets(track), ElementsAre(first.fromFile, second.fromFile));
  EXPECT_THAT(ChunkSamples(track), ElementsAre(3, 2));
  EXPECT_EQ(track.chunks[1].descriptionIndex, 1u);
  // Equal durations are merged across the fragment boundary into one run of five.
  EXPECT_THAT(Runs(track.timeToSample), ElementsAre(Pair(5, 40)));
  EXPECT_THAT(track.compositionOffsets, IsEmpty());
  // Indexes count from 0 over the whole track: the first sample of each fragment had its flags
  // overridden, giving 0 and 3.
  EXPECT_THAT(track.syncSamples, ElementsAre(0, 3));
  EXPECT_EQ(track.sampleTimeTotal, 200u);
  EXPECT_EQ(track.editOffset, 0);
  EXPECT_STREQ(track.language, "eng");
  EXPECT_THAT(Messages(), IsEmpty());
}

TEST_F(FragmentsTest, DefaultsComeFromTrexThenTfhdThenTheRun) {
  struct Case {
    const char* name;
    Bytes header;  // the tfhd
    // The flags added to the data offset; in three of the cases there are none, so the run itself
    // says nothing about its samples.
    uint32_t runFlags;
    Bytes samples;  // per-sample fields
    std::vector<std::pair<uint32_t, int32_t>> durations;
    std::vector<uint32_t> sizes;
    uint32_t descriptionIndex;
  };
  const Case cases[] = {
      {"trex", Tfhd(kBaseIsMoof, 1), 0, {}, {{2, 25}}, {8, 8}, 3},
      {"tfhd", Tfhd(kBaseIsMoof | 0x2 | 0x8 | 0x10, 1, {U32(2), U32(30), U32(6)}), 0, {}, {{2, 30}}, {6, 6}, 2},
      {"tfhd duration, trex size", Tfhd(kBaseIsMoof | 0x8, 1, U32(35)), 0, {}, {{2, 35}}, {8, 8}, 3},
      {"run", Tfhd(kBaseIsMoof | 0x8 | 0x10, 1, {U32(30), U32(6)}), kDurations | kSizes,
       Cat({U32(50), U32(3), U32(60), U32(4)}), {{1, 50}, {1, 60}}, {3, 4}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The values used when nothing overrides them: duration 25, size 8 and description 3, each
    // different from what the headers and the run give, so the origin of every value can be told.
    Bytes file = FragmentedMovie({VideoTrack()}, Trex(1, 25, 8, 0, 3));
    // 16 bytes hold two samples of 8, the largest case; the cases with smaller samples leave the
    // rest unused.
    AppendFragment(file, Bytes(16, 7), [&](const DataStart& start) {
      return Traf({c.header, Trun(kDataOffset | c.runFlags, 2, {U32(start.fromMoof), c.samples})});
    });
    ASSERT_EQ(Scan(file), S_OK);
    ASSERT_EQ(TrackCount(), 1u);
    EXPECT_THAT(Runs(Track(0).timeToSample), ElementsAreArray(c.durations));
    EXPECT_THAT(Track(0).sampleSizes, ElementsAreArray(c.sizes));
    EXPECT_EQ(Track(0).chunks[0].descriptionIndex, c.descriptionIndex);
  }
}

TEST_F(FragmentsTest, DataOffsetsStartFromTheMoofOrTheBaseDataOffset) {
  struct Case {
    const char* name;
    uint64_t start;  // where the host says the file begins
    // Each variant names the same first media byte in its own way, for instance a base 4 bytes too
    // low with a run offset of 4, or a base used directly by a run without an offset.
    std::function<Bytes(const DataStart&)> traf;
  };
  const Case cases[] = {
      {"base data offset", 0,
       [](const DataStart& s) { return Traf({Tfhd(0x1, 1, U64(s.fromFile - 4)), Trun(kDataOffset, 1, U32(4))}); }},
      {"base data offset, run without data offset", 0,
       [](const DataStart& s) { return Traf({Tfhd(0x1, 1, U64(s.fromFile)), Trun(0, 1, Bytes{})}); }},
      {"default base is moof", 0,
       [](const DataStart& s) { return Traf({Tfhd(kBaseIsMoof, 1), Trun(kDataOffset, 1, U32(s.fromMoof))}); }},
      {"first traf starts at the moof", 0,
       [](const DataStart& s) { return Traf({Tfhd(0, 1), Trun(kDataOffset, 1, U32(s.fromMoof))}); }},
      {"moof after a start offset", 100,
       [](const DataStart& s) { return Traf({Tfhd(kBaseIsMoof, 1), Trun(kDataOffset, 1, U32(s.fromMoof))}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The single sample takes its size of 5 from here, matching the 5 bytes of media.
    Bytes file = FragmentedMovie({VideoTrack()}, Trex(1, 10, 5, 0));
    const DataStart data = AppendFragment(file, Bytes(5, 9), c.traf);
    // With a start of 100 the moof lies 100 bytes further into the source, yet the expected chunk
    // offset is unchanged.
    ASSERT_EQ(Scan(file, c.start), S_OK);
    ASSERT_EQ(TrackCount(), 1u);
    // Chunk offsets count from where the host says the file begins.
    EXPECT_THAT(ChunkOffsets(Track(0)), ElementsAre(data.fromFile));
    EXPECT_THAT(Messages(), IsEmpty());
  }
}

TEST_F(FragmentsTest, SeveralTrafsAndRunsFollowEachOthersData) {
  Bytes file = FragmentedMovie({VideoTrack(), VideoTrack()}, Cat({Trex(1, 10, 0, 0), Trex(2, 20, 0, 0)}));
  // Track 1: a run at the data, then one right after it; track 2's traf has
  // no base of its own, so it starts where track 1's data ended.
  const DataStart data = AppendFragment(file, Bytes(18, 3), [](const DataStart& start) {
    // The first run uses 3 + 4 = 7 bytes, so the one without an offset starts at 7. Its 5 bytes
    // end at 12, where the other track's traf begins, and 6 more reach 18.
    return Cat({Traf({Tfhd(0, 1), Trun(kDataOffset | kSizes, 2, {U32(start.fromMoof), U32(3), U32(4)}),
                      Trun(kSizes, 1, U32(5))}),
                Traf({Tfhd(0, 2), Trun(kSizes, 1, U32(6))})});
  });
  ASSERT_EQ(Scan(file), S_OK);
  ASSERT_EQ(TrackCount(), 2u);
  EXPECT_THAT(ChunkOffsets(Track(0)), ElementsAre(data.fromFile, data.fromFile + 7));
  // Two runs give two chunks, although their data is contiguous.
  EXPECT_THAT(ChunkSamples(Track(0)), ElementsAre(2, 1));
  EXPECT_THAT(Track(0).sampleSizes, ElementsAre(3, 4, 5));
  EXPECT_THAT(Runs(Track(0).timeToSample), ElementsAre(Pair(3, 10)));
  EXPECT_THAT(ChunkOffsets(Track(1)), ElementsAre(data.fromFile + 12));
  EXPECT_THAT(Track(1).sampleSizes, ElementsAre(6));
  EXPECT_THAT(Runs(Track(1).timeToSample), ElementsAre(Pair(1, 20)));
}

TEST_F(FragmentsTest, DecodeTimesLengthenTheLastSampleOrDelayTheTrack) {
  struct Case {
    const char* name;
    uint64_t firstTime;
    uint64_t secondTime;
    // A first decode time other than 0 delays the track through this value and does not lengthen
    // any sample.
    int64_t editOffset;
    // In the gap case the first fragment ends at 20 and the next starts at 50, so the 30 missing
    // units go to the last sample before it: 10 + 30 = 40, and the total is 10 + 40 + 20 = 70. A
    // time earlier than the end reached, such as 5, changes nothing.
    std::vector<std::pair<uint32_t, int32_t>> durations;
    uint64_t total;
  };
  const Case cases[] = {
      {"times that follow on", 0, 20, 0, {{4, 10}}, 40},
      {"a track starting late", 1000, 1020, 1000, {{4, 10}}, 40},
      {"a gap", 0, 50, 0, {{1, 10}, {1, 40}, {2, 10}}, 70},
      {"an earlier time", 0, 5, 0, {{4, 10}}, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = FragmentedMovie({VideoTrack()}, Trex(1, 10, 0, 0));
    AppendSizedFragment(file, 1, {1, 2}, Tfdt(c.firstTime));
    // The first fragment has two samples of 10 units, so 20 is the time at which this one follows
    // on exactly.
    AppendSizedFragment(file, 1, {3, 4}, Tfdt(c.secondTime));
    ASSERT_EQ(Scan(file), S_OK);
    ASSERT_EQ(TrackCount(), 1u);
    EXPECT_EQ(Track(0).editOffset, c.editOffset);
    EXPECT_THAT(Runs(Track(0).timeToSample), ElementsAreArray(c.durations));
    EXPECT_EQ(Track(0).sampleTimeTotal, c.total);
  }
}

TEST_F(FragmentsTest, MovieSamplesComeFirstAndTheFragmentsFollow) {
  TrackSpec video = VideoTrack();
  video.samples = {Bytes(3, 1), Bytes(4, 2)};
  video.sampleDelta = 10;
  // Sample numbers in the file's sync table count from 1, while the parsed list counts from 0, so
  // this 1 is expected back as 0.
  video.syncSamples = std::vector<uint32_t>{1};
  Bytes file = FragmentedMovie({video}, Trex(1, 10, 0, kNonSync));
  const DataStart data = AppendFragment(file, Bytes(11, 3), [](const DataStart& start) {
    // Starts at 20, just after the movie's two samples of 10. Its first sample is made sync and
    // has a composition offset of 20; the second takes the non-sync default and an offset of 0.
    return Traf({Tfhd(kBaseIsMoof, 1), Tfdt(20),
                 Trun(kDataOffset | kFirstFlags | kSizes | kOffsets, 2,
                      {U32(start.fromMoof), U32(kSyncFlags), U32(5), U32(20), U32(6), U32(0)})});
  });
  ASSERT_EQ(Scan(file), S_OK);
  ASSERT_EQ(TrackCount(), 1u);
  const Mp4Track& track = Track(0);
  EXPECT_EQ(track.sampleCount, 4u);
  EXPECT_THAT(track.sampleSizes, ElementsAre(3, 4, 5, 6));
  ASSERT_EQ(track.chunks.size(), 2u);
  EXPECT_EQ(track.chunks[1].offset, data.fromFile);
  // The fragment's chunk has the movie's samples per chunk: the movie's own
  // sample-to-chunk run covers it.
  EXPECT_THAT(ChunkSamples(track), ElementsAre(2, 2));
  EXPECT_THAT(track.syncSamples, ElementsAre(0, 2));
  // The movie's own samples had no composition offsets, so a run of two zeros has to come first;
  // without it the 20 would fall on sample 0 and not on sample 2.
  EXPECT_THAT(Runs(track.compositionOffsets), ElementsAre(Pair(2, 0), Pair(1, 20), Pair(1, 0)));
  EXPECT_THAT(Runs(track.timeToSample), ElementsAre(Pair(4, 10)));
  EXPECT_EQ(track.sampleTimeTotal, 40u);
}

TEST_F(FragmentsTest, ConstantSizesTurnIntoOneEntryPerSampleOnlyForANewSize) {
  struct Case {
    const char* name;
    std::vector<uint32_t> fragmentSizes;
    // A single entry stands for a size shared by all samples. A fragment sample of another size
    // forces the three earlier 5s to be written out before 5 and 7 are added.
    std::vector<uint32_t> sizes;
  };
  const Case cases[] = {
      {"the same size", {5, 5}, {5}},
      {"another size", {5, 7}, {5, 5, 5, 5, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three samples of 5 bytes in the movie's tables, so either case ends with five samples.
    Bytes file = FragmentedMovie({ConstantSizeTrack(3, 5, 10)}, Trex(1, 10, 0, 0));
    AppendSizedFragment(file, 1, c.fragmentSizes);
    ASSERT_EQ(Scan(file), S_OK);
    ASSERT_EQ(TrackCount(), 1u);
    EXPECT_EQ(Track(0).sampleCount, 5u);
    EXPECT_THAT(Track(0).sampleSizes, ElementsAreArray(c.sizes));
  }
}

TEST_F(FragmentsTest, SyncSamplesFollowTheSampleFlags) {
  struct Case {
    const char* name;
    uint32_t movieSamples;  // all of them sync, without "stss"
    std::vector<uint32_t> flags;
    // An empty list means that every sample is sync. As soon as one is not, the others must be
    // listed, earlier movie samples included: with two of those and flags of sync, non-sync, sync,
    // the list is 0, 1, 2, 4. If no sample is sync, sample 0 is still listed, because an empty
    // list would say the opposite.
    std::vector<uint32_t> sync;
  };
  const Case cases[] = {
      {"all sync", 0, {0, 0, 0}, {}},
      {"a non-sync sample among movie samples", 2, {0, kNonSync, 0}, {0, 1, 2, 4}},
      {"fragments only", 0, {kSyncFlags, kNonSync, kNonSync, 0}, {0, 3}},
      {"no sync sample at all", 0, {kNonSync, kNonSync}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackSpec video = VideoTrack();
    video.samples.assign(c.movieSamples, Bytes(2, 5));
    // The default size is 2, the same as the movie's own samples, so the sizes play no part in
    // these cases.
    Bytes file = FragmentedMovie({video}, Trex(1, 10, 2, 0));
    Bytes flags;
    for (uint32_t value : c.flags) Append(flags, U32(value));
    const uint32_t count = static_cast<uint32_t>(c.flags.size());
    AppendFragment(file, Bytes(2 * count, 6), [&](const DataStart& start) {
      return Traf({Tfhd(kBaseIsMoof, 1), Trun(kDataOffset | kFlags, count, {U32(start.fromMoof), flags})});
    });
    ASSERT_EQ(Scan(file), S_OK);
    ASSERT_EQ(TrackCount(), 1u);
    EXPECT_THAT(Track(0).syncSamples, ElementsAreArray(c.sync));
  }
}

TEST_F(FragmentsTest, FirstSampleFlagsOverrideTheDefaultsForSampleZeroOnly) {
  Bytes file = FragmentedMovie({VideoTrack()}, Trex(1, 10, 2, kNonSync));
  AppendFragment(file, Bytes(6, 6), [](const DataStart& start) {
    // 0x20 puts default sample flags in the header, here non-sync like the "trex". The
    // first-sample flags win over both for sample 0, and samples 1 and 2 keep the default.
    return Traf({Tfhd(kBaseIsMoof | 0x20, 1, U32(kNonSync)),
                 Trun(kDataOffset | kFirstFlags, 3, {U32(start.fromMoof), U32(kSyncFlags)})});
  });
  ASSERT_EQ(Scan(file), S_OK);
  ASSERT_EQ(TrackCount(), 1u);
  EXPECT_THAT(Track(0).syncSamples, ElementsAre(0));
  EXPECT_EQ(Track(0).sampleCount, 3u);
}

TEST_F(FragmentsTest, UnusableTrackFragmentsAreSkippedWithAMessage) {
  struct Case {
    const char* name;
    std::function<Bytes(const DataStart&)> traf;
    // A traf for an unknown track id is passed over without a word, unlike one that is malformed.
    const char* message;  // null: skipped silently
  };
  const Case cases[] = {
      {"data past the end of the file",
       [](const DataStart& s) { return Traf({Tfhd(kBaseIsMoof, 1), Trun(kDataOffset, 1, U32(s.fromMoof + 1))}); },
       kOutside},
      {"more samples than the box holds",
       [](const DataStart& s) {
         // Claims 1000 sizes while the run holds one, so the count has to be checked against the
         // bytes of the box before any sample is added.
         return Traf({Tfhd(kBaseIsMoof, 1), Trun(kDataOffset | kSizes, 1000, {U32(s.fromMoof), U32(4)})});
       },
       kInvalid},
      {"samples with no size to bound their count",
       [](const DataStart& s) {
         // With a default size of 0 and no per-sample fields, neither the box nor the media limits
         // the count; 0x40000000 samples would cost memory without a byte to back them.
         return Traf({Tfhd(kBaseIsMoof | 0x10, 1, U32(0)), Trun(kDataOffset, 0x40000000, U32(s.fromMoof))});
       },
       kInvalid},
      {"data before the start of the file",
       [](const DataStart&) { return Traf({Tfhd(kBaseIsMoof, 1), Trun(kDataOffset, 1, I32(-100000))}); }, kInvalid},
      {"a base beyond every file",
       [](const DataStart&) { return Traf({Tfhd(0x1, 1, U64(uint64_t{1} << 63 | 16)), Trun(0, 1, Bytes{})}); }, kInvalid},
      {"a run before the header",
       [](const DataStart& s) { return Traf({Trun(kDataOffset, 1, U32(s.fromMoof)), Tfhd(kBaseIsMoof, 1)}); },
       kInvalid},
      {"a truncated header", [](const DataStart&) { return Traf({FullBox("tfhd", 0, 0x1, U32(1))}); }, kInvalid},
      {"a track the movie does not have",
       [](const DataStart& s) { return Traf({Tfhd(kBaseIsMoof, 9), Trun(kDataOffset, 1, U32(s.fromMoof))}); },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = FragmentedMovie({VideoTrack()}, Trex(1, 10, 4, 0));
    // A good fragment goes first, giving the track one sample. Without it the track would be
    // dropped as empty and the scan would fail for another reason.
    AppendSizedFragment(file, 1, {4});
    AppendFragment(file, Bytes(4, 1), c.traf);
    // One unusable track fragment does not fail the scan; it is left out as a whole, so neither a
    // sample nor a chunk of it remains.
    ASSERT_EQ(Scan(file), S_OK);
    ASSERT_EQ(TrackCount(), 1u);
    EXPECT_EQ(Track(0).sampleCount, 1u);
    EXPECT_EQ(Track(0).chunks.size(), 1u);
    if (c.message)
      EXPECT_THAT(Messages(), ElementsAre(c.message));
    else
      EXPECT_THAT(Messages(), IsEmpty());
  }
}

TEST_F(FragmentsTest, FragmentsThatTheTablesCannotHoldAreRefused) {
  struct Case {
    const char* name;
    uint32_t movieSamples;  // each of 1 byte
    // In the first case 2 differs from the common size of 1 and would force the sizes to be
    // written out. In the second the size matches, so only the count matters: 0xFFFFFFFF + 1 does
    // not fit in 32 bits.
    uint32_t size;
  };
  const Case cases[] = {
      // One size per sample for 100 million samples would need far more
      // memory than the file has bytes.
      {"sizes widened beyond the file", 100000000, 2},
      {"more than 2^32 samples", 0xFFFFFFFF, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = FragmentedMovie({ConstantSizeTrack(c.movieSamples, 1, 1)}, Trex(1, 1, 0, 0));
    AppendSizedFragment(file, 1, {c.size});
    ASSERT_EQ(Scan(file), S_OK);
    ASSERT_EQ(TrackCount(), 1u);
    // The refusal leaves the track as the movie described it: the count, the single common size
    // and the one chunk are untouched.
    EXPECT_EQ(Track(0).sampleCount, c.movieSamples);
    EXPECT_THAT(Track(0).sampleSizes, ElementsAre(1));
    EXPECT_EQ(Track(0).chunks.size(), 1u);
    EXPECT_THAT(Messages(), ElementsAre(kInvalid));
  }
}

TEST_F(FragmentsTest, TracksStillEmptyAfterTheScanAreDropped) {
  Bytes file = FragmentedMovie({VideoTrack(), VideoTrack()}, Cat({Trex(1, 10, 0, 0), Trex(2, 10, 0, 0)}));
  AppendSizedFragment(file, 2, {4, 4});
  ASSERT_EQ(Scan(file), S_OK);
  ASSERT_EQ(TrackCount(), 1u);
  // The remaining track moves to index 0 but keeps its id, so after the scan an index must not be
  // taken for a track id.
  EXPECT_EQ(Track(0).trackId, 2u);
  EXPECT_EQ(Track(0).sampleCount, 2u);
}

// A fragmented movie's track, then movie boxes without an "mvex", each
// holding empty tracks before one of a sample: each box completes its own
// tracks (the empty ones drop out, the others keep their order), and the
// fragment at the end still reaches the first box's track. Without the
// extensions no fragment is read and the empty tracks go at once.
TEST_F(FragmentsTest, EachMovieBoxCompletesItsOwnTracks) {
  Bytes file = FragmentedMovie({VideoTrack()}, Trex(1, 10, 0, 0));
  for (uint32_t empty = 1; empty <= 3; ++empty) {
    MovieSpec movie;
    // Makes `empty` tracks without samples and then one with a sample, so the ids 1, 2 and 3 turn
    // up again in later movie boxes.
    movie.tracks.assign(empty, VideoTrack());
    movie.tracks.push_back(VideoTrack());
    movie.tracks.back().samples = {Bytes(5, 1)};  // its track id is empty + 1
    const MovieFile built = BuildMovieFile(movie);
    const auto start = built.bytes.begin() + static_cast<std::ptrdiff_t>(built.movieOffset);
    // Copies just the movie box out of the built file. Its media is left behind, which does not
    // matter here, as only ids and sample counts are compared.
    file.insert(file.end(), start, start + static_cast<std::ptrdiff_t>(built.movieSize));
  }
  // Id 1 also belongs to empty tracks of the later boxes. The fragment must go to the first box's
  // track, the one with an "mvex", which then shows two samples.
  AppendSizedFragment(file, 1, {4, 4});
  struct Case {
    bool extensions;
    std::vector<std::pair<uint32_t, uint32_t>> tracks;  // id, samples
  };
  for (const Case& c : {Case{true, {{1, 2}, {2, 1}, {3, 1}, {4, 1}}}, Case{false, {{2, 1}, {3, 1}, {4, 1}}}}) {
    SCOPED_TRACE(c.extensions ? "extensions" : "strict");
    extensions = c.extensions;
    ASSERT_EQ(Scan(file), S_OK);
    std::vector<std::pair<uint32_t, uint32_t>> tracks;
    // Pairs each id with its sample count in track order, so one comparison covers dropping, order
    // and where the fragment went.
    for (uint64_t i = 0; i < TrackCount(); ++i) tracks.emplace_back(Track(i).trackId, Track(i).sampleCount);
    EXPECT_EQ(tracks, c.tracks);
  }
}

// Thousands of held tracks, each fragment naming its track by id: every
// fragment reaches its own track, and the tracks left empty drop out with the
// others keeping their file order.
TEST_F(FragmentsTest, FragmentsFindTheirTracksAmongThousands) {
  struct Case {
    uint32_t tracks;
    uint32_t fragments;  // for the tracks in turn from the last
    // Fragments are dealt out from the last track backwards: 1000 of them over 3000 tracks reach
    // ids 2001 to 3000 with one sample each, while 6000 go round twice and keep every track with
    // two.
    uint32_t firstKept;  // track id
    uint32_t samplesEach;
  };
  for (const Case& c : {Case{3000, 1000, 2001, 1}, Case{3000, 6000, 1, 2}, Case{2, 1, 2, 1}}) {
    SCOPED_TRACE(testing::Message() << c.tracks << " tracks, " << c.fragments << " fragments");
    ASSERT_EQ(Scan(ManyFragmentsMovie(c.fragments, c.tracks)), S_OK);
    ASSERT_EQ(TrackCount(), c.tracks - c.firstKept + 1);
    for (uint64_t i = 0; i < TrackCount(); ++i) {
      // Consecutive ids show both that the order was kept and that no track in between was
      // dropped.
      ASSERT_EQ(Track(i).trackId, c.firstKept + i);
      ASSERT_EQ(Track(i).sampleCount, c.samplesEach);
      ASSERT_THAT(Runs(Track(i).timeToSample), ElementsAre(Pair(c.samplesEach, 40)));
    }
    EXPECT_THAT(Messages(), IsEmpty());
  }
}

TEST_F(FragmentsTest, AnIdWithTwoTrexBoxesTakesTheFirst) {
  // The two boxes differ only in their duration, 10 against 30, so the run of durations tells
  // which one was used.
  Bytes file = FragmentedMovie({VideoTrack()}, Cat({Trex(1, 10, 0, 0), Trex(1, 30, 0, 0)}));
  AppendSizedFragment(file, 1, {4, 4});
  ASSERT_EQ(Scan(file), S_OK);
  ASSERT_EQ(TrackCount(), 1u);
  EXPECT_THAT(Runs(Track(0).timeToSample), ElementsAre(Pair(2, 10)));
}

TEST_F(FragmentsTest, AMovieWhoseTracksGetNoFragmentsHasNoSupportedTracks) {
  const Bytes file = FragmentedMovie({VideoTrack()}, Trex(1, 10, 0, 0));
  // The movie box itself is acceptable; that its track stays empty is known only once the scan has
  // reached the end without finding a fragment.
  EXPECT_EQ(Scan(file), E_FAIL);
  EXPECT_EQ(TrackCount(), 0u);
  EXPECT_THAT(Messages(), ElementsAre("MP4: no supported tracks found."));
}

TEST_F(FragmentsTest, AnEmptyDurationAddsNoSamples) {
  Bytes file = FragmentedMovie({VideoTrack()}, Trex(1, 10, 4, 0));
  AppendSizedFragment(file, 1, {4});
  AppendFragment(file, Bytes(4, 1), [](const DataStart& s) {
    // In a "tfhd" the flag 0x10000 says that the duration is empty. It has the same value as the
    // non-sync sample flag but belongs to another field. The run behind it is well formed, yet its
    // sample must not be added.
    return Traf({Tfhd(kBaseIsMoof | 0x10000, 1), Trun(kDataOffset, 1, U32(s.fromMoof))});
  });
  ASSERT_EQ(Scan(file), S_OK);
  ASSERT_EQ(TrackCount(), 1u);
  EXPECT_EQ(Track(0).sampleCount, 1u);
}

// Uncompressed audio is regrouped into blocks by the completion step, which
// waits for the fragments: every fragment's frames end up in blocks.
TEST_F(FragmentsTest, FragmentedPcmIsRegroupedWithItsFragments) {
  TrackSpec audio;
  audio.handler = "soun";
  audio.timescale = 48000;
  audio.sampleEntries = {SoundSampleEntry("sowt", 2, 16, 48000)};
  // Two channels of 16 bits make a frame of 4 bytes, so each frame is a sample with size 4 and
  // duration 1.
  Bytes file = FragmentedMovie({audio}, Trex(1, 1, 4, 0));
  for (int fragment = 0; fragment < 2; ++fragment)
    AppendFragment(file, Bytes(4000, 1), [](const DataStart& s) {
      // 1000 frames of 4 bytes fill the 4000 bytes of media exactly.
      return Traf({Tfhd(kBaseIsMoof, 1), Trun(kDataOffset, 1000, U32(s.fromMoof))});
    });
  ASSERT_EQ(Scan(file), S_OK);
  ASSERT_EQ(TrackCount(), 1u);
  EXPECT_EQ(Track(0).timescale, 48000u);
  // The 2000 frames end up as two blocks, one for each fragment, of 4000 bytes and 1000 time
  // units. Regrouping before the fragments were read would have found no frames.
  EXPECT_EQ(Track(0).sampleCount, 2u);
  EXPECT_THAT(Track(0).sampleSizes, ElementsAre(4000, 4000));
  // The blocks keep separate entries even though their durations are equal, unlike the merged runs
  // of ordinary samples.
  EXPECT_THAT(Runs(Track(0).timeToSample), ElementsAre(Pair(1, 1000), Pair(1, 1000)));
  EXPECT_EQ(Track(0).sampleTimeTotal, 2000u);
}

TEST_F(FragmentsTest, WithoutTheExtensionsOrWithoutSeeksNoFragmentIsRead) {
  TrackSpec video = VideoTrack();
  video.samples = {Bytes(3, 1), Bytes(4, 2)};
  video.sampleDelta = 10;
  Bytes withSamples = FragmentedMovie({video}, Trex(1, 10, 0, 0));
  AppendSizedFragment(withSamples, 1, {5, 6});
  Bytes empty = FragmentedMovie({VideoTrack()}, Trex(1, 10, 0, 0));
  // Identical to the other file's fragment, but here the movie has no samples to fall back on.
  AppendSizedFragment(empty, 1, {5, 6});

  struct Setting {
    const char* name;
    bool extensions;
    bool avoidSeeks;
    std::vector<std::string> told;  // what the scan says before anything else
  };
  const Setting settings[] = {
      {"extensions off", false, false, {}},
      {"extensions off, avoiding seeks", false, true, {}},
      {"extensions on, avoiding seeks", true, true, {"MP4: fragments are not read when the source cannot seek"}},
  };
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.name);
    extensions = setting.extensions;
    avoidSeeks = setting.avoidSeeks;
    // The movie's own two samples are still read normally; ignoring the fragment is no error.
    ASSERT_EQ(Scan(withSamples), S_OK);
    ASSERT_EQ(TrackCount(), 1u);
    EXPECT_EQ(Track(0).sampleCount, 2u);
    EXPECT_THAT(Track(0).sampleSizes, ElementsAre(3, 4));
    EXPECT_EQ(Track(0).chunks.size(), 1u);
    EXPECT_EQ(Messages(), setting.told);

    // With the fragment ignored the only track stays empty and is dropped, so the scan fails.
    EXPECT_EQ(Scan(empty), E_FAIL);
    EXPECT_EQ(TrackCount(), 0u);
    // The notice about seeking, where there is one, has to come before the message about missing
    // tracks, since the order of the list is compared.
    std::vector<std::string> told = setting.told;
    told.push_back("MP4: no supported tracks found.");
    EXPECT_EQ(Messages(), told);
  }
}

TEST_F(FragmentsTest, TrackIdComesFromEitherTrackHeaderVersion) {
  const std::pair<Bytes, uint32_t> cases[] = {
      {FullBox("tkhd", 0, 3, {U32(1), U32(2), U32(7), U32(0), U32(9), Zeros(60)}), 7},
      {FullBox("tkhd", 1, 3, {U64(1), U64(2), U32(8), U32(0), U64(9), Zeros(60)}), 8},
  };
  // Version 1 stores the two times before the id in 64 bits each, so the id lies 20 bytes into the
  // box's content and not 12. Reading it at the version 0 place would return part of a time.
  for (const auto& [header, trackId] : cases) {
    MovieParser parser(Box("trak", header));
    // Held for fragments, the track is walked but not completed.
    EXPECT_EQ(ParseTrack(parser.parser, parser.EnterBox(), true), TrackOutcome::Kept);
    ASSERT_EQ(parser.parser.movie.tracks.Count(), 1u);
    EXPECT_EQ(parser.parser.movie.tracks[0].trackId, trackId);
    EXPECT_EQ(parser.parser.movie.tracks[0].displayWidth, 0u);
  }
}

}  // namespace
}  // namespace mp4test
