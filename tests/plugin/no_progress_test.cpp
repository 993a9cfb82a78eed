// Inputs that could make a reader stand still or go round: boxes of size 0 or
// smaller than their own header at every level, chunks and runs of no
// samples, containers nested in themselves thousands deep. Each is opened,
// played and sought through the parser object in a child process with a
// deadline, a small stack and a bound on the frames.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/plugin/host_walk.h"
#include "tests/plugin/isolated_run.h"
#include "tests/plugin/tiny_movies.h"
#include "tests/support/movie_fixtures.h"

namespace mp4test {
namespace {

constexpr uint32_t kHuge = 0xFFFFFFFF;
constexpr uint32_t kDepth = 20000;

struct ProgressCase {
  std::string name;
  Bytes file;
  HRESULT open;  // what Open must return
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ProgressCase& c, std::ostream* out) { *out << c.name; }

// `depth` boxes of `type`, each the only child of the one before, around `inner`.
Bytes Nested(const char* type, uint32_t depth, const Bytes& inner) {
  Bytes nested;
  for (uint32_t level = depth; level > 0; --level)
    Append(nested, Cat({U32(static_cast<uint32_t>(8 * level + inner.size())), Type(type)}));
  Append(nested, inner);
  return nested;
}

Bytes FileOf(const Bytes& movie) { return Cat({Box("ftyp", {Type("isom"), U32(0)}), movie}); }

Bytes EmptyChapterList() { return FullBox("chpl", 1, 0, {U32(0), U8(0)}); }

// `box` in each container the parser walks. A box of size 0 is empty and the
// walk goes on after it; a smaller box ends the walk of its container, which
// loses the track when it stands before the track's media.
std::vector<ProgressCase> StallCases() {
  const std::pair<const char*, Bytes> kinds[] = {
      {"size0", RawBox(0, "free")},
      {"size4", RawBox(4, "free")},
      {"size7", RawBox(7, "free", Zeros(4))},
      {"largesize8", Cat({U32(1), Type("free"), U64(8)})},
  };
  std::vector<ProgressCase> cases;
  for (const auto& [kind, box] : kinds) {
    const std::string name = kind;
    const HRESULT openedUnlessUndersized = name == "size0" ? S_OK : E_FAIL;
    const Bytes urlEntry = FullBox("url ", 0, 1, Bytes{});
    const Bytes text = BuildTinyMovie(TimedTextMovie({TimedTextSample("stall", Cat({box, box}))}));
    const Bytes compressed = Box("cmov", {box, Box("dcom", Type("zlib")), box});
    cases.push_back({name + "_in_top_level", Cat({box, BuildTinyMovie(TinyMovie{})}), openedUnlessUndersized});
    cases.push_back({name + "_in_moov", WithMovieBoxes(box), S_OK});
    cases.push_back({name + "_in_trak", WithTrackBox(box), openedUnlessUndersized});
    cases.push_back({name + "_in_stbl", WithSampleTableBox(box), S_OK});
    cases.push_back({name + "_in_udta", WithMovieBoxes(Box("udta", {box, EmptyChapterList()})), S_OK});
    cases.push_back(
        {name + "_in_dref", WithTable(&TinyTrack::dataReferences, TableBox("dref", 3, Cat({box, urlEntry}))), E_FAIL});
    cases.push_back({name + "_in_cmov", WithMovieBoxes(compressed, false), E_FAIL});
    cases.push_back({name + "_in_text_sample", text, S_OK});
  }
  return cases;
}

// 2^32 - 1 samples of `size` bytes in one chunk and one run.
void GiveHugeCounts(TinyTrack& track, uint32_t size) {
  track.stsz = FullBox("stsz", 0, 0, {U32(size), U32(kHuge)});
  track.stsc = TableBox("stsc", 1, Cat({U32(1), U32(kHuge), U32(1)}));
  track.stts = TableBox("stts", 1, Cat({U32(kHuge), U32(1)}));
}

// Time runs of no samples around the one that holds the four samples.
Bytes TimeRunsAroundEmptyOnes() {
  Bytes runs;
  for (int i = 0; i < 1000; ++i) Append(runs, Cat({U32(0), U32(40)}));
  Append(runs, Cat({U32(4), U32(40)}));
  for (int i = 0; i < 1000; ++i) Append(runs, Cat({U32(0), U32(40)}));
  return TableBox("stts", 2001, runs);
}

std::vector<ProgressCase> Cases() {
  std::vector<ProgressCase> cases = StallCases();

  // A top-level "mdat" of size 0 is empty: the scan reads on through its
  // payload, here 64 KiB of empty box headers.
  Bytes emptyBoxes;
  for (int i = 0; i < 8192; ++i) Append(emptyBoxes, RawBox(0, "free"));
  cases.push_back(
      {"size0_mdat_of_size0_boxes", Cat({BuildTinyMovie(TinyMovie{}), RawBox(0, "mdat"), emptyBoxes}), S_OK});

  // Chunks and runs that hold no samples, before, between and after the real ones.
  TinyTrack emptyChunks;
  emptyChunks.stsc = TableBox("stsc", 3, Cat({U32(1), U32(0), U32(1), U32(3), U32(4), U32(1), U32(4), U32(0), U32(1)}));
  emptyChunks.stco = TableBox("stco", 5, Cat({U32(0), U32(0), U32(kTinyMediaStart), U32(0), U32(0)}));
  cases.push_back({"empty_chunks", WithTrack(emptyChunks), S_OK});
  cases.push_back(
      {"only_empty_chunks", WithTable(&TinyTrack::stsc, TableBox("stsc", 1, Cat({U32(1), U32(0), U32(1)}))), S_OK});
  cases.push_back({"empty_time_runs", WithTable(&TinyTrack::stts, TimeRunsAroundEmptyOnes()), S_OK});
  cases.push_back({"empty_offset_runs",
                   WithSampleTableBox(TableBox("ctts", 3, Cat({U32(0), U32(10), U32(4), U32(20), U32(0), U32(30)}))),
                   S_OK});
  TinyTrack onlyEmptyRuns;
  onlyEmptyRuns.stts = TableBox("stts", 2, Cat({U32(0), U32(40), U32(0), U32(40)}));
  onlyEmptyRuns.moreSampleTable = TableBox("ctts", 1, Cat({U32(0), U32(10)}));
  cases.push_back({"only_empty_runs", WithTrack(onlyEmptyRuns), S_OK});

  // 2^32 - 1 samples with composition offsets: seeking must not walk them one by one.
  TinyTrack hugeRuns;
  GiveHugeCounts(hugeRuns, 1);
  hugeRuns.moreSampleTable = TableBox("ctts", 1, Cat({U32(kHuge), U32(2)}));
  cases.push_back({"huge_runs_with_offsets", WithTrack(hugeRuns), S_OK});
  // Timed-text samples that yield no event are passed over within one
  // ReadFrame call; with 2^32 - 1 of them the call still ends at the data's end.
  TinyMovie emptyText = TimedTextMovie({Cat({U16(0), U16(0)})});
  GiveHugeCounts(emptyText.tracks[0], 2);
  cases.push_back({"huge_count_of_empty_text_samples", BuildTinyMovie(emptyText), S_OK});

  // Containers inside themselves, far deeper than any file: none may cost stack per level.
  const Bytes wave = SoundSampleEntry("mp4a", 2, 16, 44100, Nested("wave", kDepth, Bytes{}));
  Bytes compressedNest = TinyMovieBox(TinyMovie{});
  for (int i = 0; i < 8; ++i) compressedNest = Box("moov", {CompressedMovie(compressedNest, kHuge)});
  cases.push_back({"moov_in_moov", FileOf(Nested("moov", kDepth, TinyMovieBox(TinyMovie{}))), E_FAIL});
  cases.push_back(
      {"trak_in_trak", FileOf(Box("moov", {MovieHeaderBox(1000, 160), Nested("trak", kDepth, Bytes{})})), E_FAIL});
  cases.push_back({"udta_in_udta", WithMovieBoxes(Nested("udta", kDepth, EmptyChapterList())), S_OK});
  cases.push_back({"stbl_in_stbl", WithSampleTableBox(Nested("stbl", kDepth, Bytes{})), S_OK});
  cases.push_back({"edts_in_edts", WithTrackBox(Nested("edts", kDepth, Bytes{})), S_OK});
  cases.push_back({"wave_in_wave", WithEntry("soun", wave), E_FAIL});
  cases.push_back({"cmov_in_cmov", FileOf(compressedNest), E_FAIL});
  return cases;
}

class NoProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(NoProgress, OpenPlayAndSeekEnd) {
  const ProgressCase& c = GetParam();
  IsolationLimits limits;
  limits.seconds = 30;
  limits.stack = 1u << 20;
  const Isolated<WalkReport> run = RunIsolated<WalkReport>([&] { return WalkFile(c.file); }, limits);
  ASSERT_TRUE(run.Returned()) << run.Describe();
  EXPECT_EQ(run.result.open, c.open) << Describe(run.result);
  EXPECT_NE(run.result.frameEnd, S_OK) << "the frames did not end within " << WalkOptions{}.frameLimit;
  EXPECT_EQ(run.result.brokenPromises, 0u);
}

INSTANTIATE_TEST_SUITE_P(StallingInputs, NoProgress, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ProgressCase>& info) { return info.param.name; });

}  // namespace
}  // namespace mp4test
