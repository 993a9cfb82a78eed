// Real files cut short at every length (at a stride through large media
// data): each prefix opens or fails cleanly and plays until the data ends,
// and a file cut inside its media data stops with the short-read error.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "tests/plugin/host_walk.h"
#include "tests/plugin/isolated_run.h"
#include "tests/support/media_files.h"

namespace mp4test {
namespace {

// What a sweep over the prefixes of one file found; plain data for the pipe.
struct SweepResult {
  uint32_t prefixes = 0;
  uint32_t opened = 0;              // prefixes that Open accepted
  uint32_t mostFrames = 0;          // frames of the longest-playing prefix
  uint64_t badPrefix = UINT64_MAX;  // the first prefix that broke a rule
  WalkReport bad;
};

// A cut file may open or not, and plays until its frames or its data end.
bool EndsCleanly(const WalkReport& report) {
  const bool opened = report.open == S_OK || report.open == S_FALSE;
  if (!opened && report.open != E_FAIL) return false;
  return report.brokenPromises == 0 && (report.frameEnd == S_FALSE || report.frameEnd == E_FAIL);
}

struct Sweep {
  const char* name;
  const char* file;
  uint64_t everyLengthUpTo;  // then one length in `stride`
  uint64_t stride;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Sweep& c, std::ostream* out) { *out << c.name; }

SweepResult SweepPrefixes(const Bytes& whole, const Sweep& sweep) {
  SweepResult result;
  for (uint64_t length = 0; length < whole.size(); length += length < sweep.everyLengthUpTo ? 1 : sweep.stride) {
    ReportProgress(length);
    const Bytes prefix(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
    const WalkReport report = WalkFile(prefix);
    ++result.prefixes;
    if (SUCCEEDED(report.open)) ++result.opened;
    result.mostFrames = std::max(result.mostFrames, report.frames);
    if (!EndsCleanly(report) && result.badPrefix == UINT64_MAX) {
      result.badPrefix = length;
      result.bad = report;
    }
  }
  return result;
}

class Truncation : public ::testing::TestWithParam<Sweep> {};

TEST_P(Truncation, EveryPrefixOpensOrFailsCleanly) {
  const Sweep& sweep = GetParam();
  REQUIRE_MEDIA_FILE(path, sweep.file);
  const Bytes whole = ReadWholeFile(path);
  ASSERT_FALSE(whole.empty());
  const WalkReport full = WalkFile(whole);
  ASSERT_EQ(full.open, S_OK) << Describe(full);

  IsolationLimits limits;
  limits.seconds = 240;
  const Isolated<SweepResult> run = RunIsolated<SweepResult>([&] { return SweepPrefixes(whole, sweep); }, limits);
  ASSERT_TRUE(run.Returned()) << "at a prefix of " << run.progress << " bytes: " << run.Describe();
  const SweepResult& result = run.result;
  EXPECT_EQ(result.badPrefix, UINT64_MAX) << "the prefix of " << result.badPrefix << " bytes: " << Describe(result.bad);
  EXPECT_GT(result.opened, 0u);
  EXPECT_LE(result.mostFrames, full.frames);
}

INSTANTIATE_TEST_SUITE_P(
    MediaFiles, Truncation,
    ::testing::Values(Sweep{"tx3g", "tx3g_styl__hdlr_text__stz2_field16__gpac_made.mp4", UINT64_MAX, 1},
                      Sweep{"chpl", "chpl_nero_3__qt_text_chapter_track__sample_MP4_chapters.mp4", UINT64_MAX, 1},
                      // The movie first: every length through it, then a stride through the media.
                      Sweep{"avc1_aac", "MALFORMED__mdat_size_beyond_eof__sample_mdat_too_long.mp4", 2400, 101},
                      Sweep{"cmov", "qt_cmov_zlib_cmvd__svq3_ima4_sounddesc_v1__Vertical400kbit.sorenson3.mov", 6200,
                            4099}),
    [](const ::testing::TestParamInfo<Sweep>& info) { return std::string(info.param.name); });

struct CutInMedia {
  const char* name;
  const char* file;
  uint64_t cut;  // a length inside the media data
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CutInMedia& c, std::ostream* out) { *out << c.name; }

class TruncatedMedia : public ::testing::TestWithParam<CutInMedia> {};

TEST_P(TruncatedMedia, FramesEndWithTheShortReadError) {
  REQUIRE_MEDIA_FILE(path, GetParam().file);
  const Bytes whole = ReadWholeFile(path);
  ASSERT_GT(whole.size(), GetParam().cut);
  const WalkReport full = WalkFile(whole);
  const Bytes cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(GetParam().cut));
  const WalkReport report = WalkFile(cut);
  ASSERT_EQ(report.open, S_OK) << Describe(report);
  EXPECT_EQ(report.frameEnd, E_FAIL) << Describe(report);
  EXPECT_GT(report.frames, 0u);
  EXPECT_LT(report.frames, full.frames);
  EXPECT_EQ(report.brokenPromises, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    MediaFiles, TruncatedMedia,
    ::testing::Values(CutInMedia{"avc1_aac", "MALFORMED__mdat_size_beyond_eof__sample_mdat_too_long.mp4", 50000},
                      CutInMedia{"cmov", "qt_cmov_zlib_cmvd__svq3_ima4_sounddesc_v1__Vertical400kbit.sorenson3.mov",
                                 1500000},
                      CutInMedia{"mp4v_aac_tx3g", "tx3g_hdlr_text__mp4v_aac__sample_MP4_SRT.mp4", 120000}),
    [](const ::testing::TestParamInfo<CutInMedia>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mp4test
