// The movie parser over real files made by other tools, checked against what
// their descriptions state.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "box/box_reader.h"
#include "box/movie_box.h"
#include "tests/box/movie_parse.h"
#include "tests/support/media_files.h"

namespace mp4test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Returns the first track with the given handler type, or null when the movie kept none. The
// pointer refers into parser.movie.tracks, so it holds only while the parser lives and its track
// array is unchanged. Callers assert on it before use, and one test below expects the null itself.
const Mp4Track* FindTrack(const OpenContext& parser, uint32_t handlerType) {
  for (const Mp4Track& track : parser.movie.tracks)
    if (track.handlerType == handlerType) return &track;
  return nullptr;
}

TEST(MediaMoviesTest, CompressedMovieInflatesIntoItsTracks) {
  // The macro declares path for the scope it stands in, so the tests that open several files give
  // each one a block of its own.
  REQUIRE_MEDIA_FILE(path, "qt_cmov_zlib_cmvd__svq3_ima4_sounddesc_v1__Vertical400kbit.sorenson3.mov");
  MovieParser movie(ReadWholeFile(path));
  ASSERT_TRUE(movie.ParseMovieBox());
  EXPECT_THAT(movie.Messages(), IsEmpty());
  // The file's only movie header is inside the compressed one.
  EXPECT_NE(movie.parser.movieTimescale, 0u);
  // Reading the inflated movie must not leave the cursor on the inflated bytes. Once the parse is
  // done, it has to refer to the file again, or later reads at file offsets would hit the wrong
  // data.
  EXPECT_EQ(movie.parser.cursor.Source(), &movie.Source());
  const Mp4Track* video = FindTrack(movie.parser, FourCC("vide"));
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->codecTag, FourCC("SVQ3"));
  EXPECT_EQ(video->sampleCount, 1308u);
  EXPECT_EQ(video->sampleSizes.size(), 1308u);
  // Chunk offsets refer to the file, not to the inflated bytes.
  for (const ChunkEntry& chunk : video->chunks) EXPECT_LT(chunk.offset, movie.Source().Data().size());
}

// The sign of editOffset carries the meaning: an empty edit delays the track and gives a positive
// value, while a start inside the media gives a negative one. A list that is not followed leaves
// 0. A failed ASSERT ends the whole test function, so the blocks after it do not run.
TEST(MediaMoviesTest, EditListsGiveTheirOffsets) {
  {
    // (5000, -1, 1.0), (10000, 0, 1.0) at movie timescale 1000, media timescale 10240.
    REQUIRE_MEDIA_FILE(path, "elst_empty_edit_then_media__empty_edit_5s.mp4");
    MovieParser movie(ReadWholeFile(path));
    ASSERT_TRUE(movie.ParseMovieBox());
    ASSERT_EQ(movie.parser.movie.tracks.Count(), 1u);
    EXPECT_EQ(movie.parser.movie.tracks[0].timescale, 10240u);
    // The empty edit lasts 5000 movie ticks, which is 5000 / 1000 = 5 seconds, or 5 * 10240 =
    // 51200 media ticks. The second edit starts at media time 0 and so takes nothing off.
    EXPECT_EQ(movie.parser.movie.tracks[0].editOffset, 51200);
  }
  {
    // Three edits: the start shift is not followed.
    REQUIRE_MEDIA_FILE(path, "elst_three_edits__mov-3elist.mov");
    MovieParser movie(ReadWholeFile(path));
    ASSERT_TRUE(movie.ParseMovieBox());
    ASSERT_EQ(movie.parser.movie.tracks.Count(), 1u);
    EXPECT_EQ(movie.parser.movie.tracks[0].editOffset, 0);
    // Passing over the edit list costs the track nothing else: its samples and composition offsets
    // are still read.
    EXPECT_EQ(movie.parser.movie.tracks[0].sampleCount, 48u);
    EXPECT_FALSE(movie.parser.movie.tracks[0].compositionOffsets.empty());
  }
  {
    // An entry count of 189 in a box holding one entry is not followed either.
    REQUIRE_MEDIA_FILE(path, "MALFORMED__elst_entry_count_exceeds_box__invalid_elst_entry_count.mov");
    MovieParser movie(ReadWholeFile(path));
    ASSERT_TRUE(movie.ParseMovieBox());
    ASSERT_EQ(movie.parser.movie.tracks.Count(), 1u);
    EXPECT_EQ(movie.parser.movie.tracks[0].editOffset, 0);
  }
}

TEST(MediaMoviesTest, CompactSampleSizes) {
  {
    REQUIRE_MEDIA_FILE(path, "stz2_field8__mp3_in_mp4_oti6B__fq_stz2.mp4");
    MovieParser movie(ReadWholeFile(path));
    ASSERT_TRUE(movie.ParseMovieBox());
    ASSERT_EQ(movie.parser.movie.tracks.Count(), 1u);
    const Mp4Track& track = movie.parser.movie.tracks[0];
    // The stored sizes are narrower than 32 bits, yet they arrive in the same uint32_t vector that
    // an ordinary size table would fill.
    EXPECT_EQ(track.sampleSizes, (std::vector<uint32_t>{208, 209, 209}));
    EXPECT_EQ(track.editOffset, -1105);  // one edit at media time 1105
  }
  {
    REQUIRE_MEDIA_FILE(path, "tx3g_styl__hdlr_text__stz2_field16__gpac_made.mp4");
    MovieParser movie(ReadWholeFile(path));
    ASSERT_TRUE(movie.ParseMovieBox());
    ASSERT_EQ(movie.parser.movie.tracks.Count(), 1u);
    const std::vector<uint32_t>& sizes = movie.parser.movie.tracks[0].sampleSizes;
    // This has to be an ASSERT, because the next line forms begin() + 6 and needs at least that
    // many entries.
    ASSERT_EQ(sizes.size(), 11u);
    EXPECT_EQ(std::vector<uint32_t>(sizes.begin(), sizes.begin() + 6), (std::vector<uint32_t>{2, 16, 2, 35, 2, 36}));
  }
}

TEST(MediaMoviesTest, LanguagesOfQuickTimeAndIsoFiles) {
  {
    // 0x7FFF, QuickTime's "unspecified".
    REQUIRE_MEDIA_FILE(path, "pcm_twos__qt_brand__avc1__sample_twos_pcm.mp4");
    MovieParser movie(ReadWholeFile(path));
    ASSERT_TRUE(movie.ParseMovieBox());
    const Mp4Track* video = FindTrack(movie.parser, FourCC("vide"));
    ASSERT_NE(video, nullptr);
    // Unpacked as three five-bit letters, 0x7FFF would give 31 + 0x60 = 0x7F three times, which is
    // no letter, so the track must report "und" instead.
    EXPECT_STREQ(video->language, "und");
  }
  {
    REQUIRE_MEDIA_FILE(path, "h263_s263_d263__amr_samr__3gp4__MOV00006.3gp");
    MovieParser movie(ReadWholeFile(path));
    ASSERT_TRUE(movie.ParseMovieBox());
    ASSERT_EQ(movie.parser.movie.tracks.Count(), 2u);
    // In the ISO packing each letter is its code less 0x60, in five bits: j = 10, p = 16 and n =
    // 14 make 10 * 1024 + 16 * 32 + 14 = 10766.
    EXPECT_STREQ(movie.parser.movie.tracks[0].language, "jpn");
    EXPECT_STREQ(movie.parser.movie.tracks[1].language, "jpn");
  }
}

TEST(MediaMoviesTest, ChapterLists) {
  {
    REQUIRE_MEDIA_FILE(path, "chpl_nero_3__qt_text_chapter_track__sample_MP4_chapters.mp4");
    MovieParser movie(ReadWholeFile(path));
    ASSERT_TRUE(movie.ParseMovieBox());
    const ChapterArray& chapters = movie.parser.movie.chapters;
    ASSERT_EQ(chapters.Count(), 3u);
    EXPECT_EQ(chapters[0].start, 0u);
    EXPECT_EQ(AsString(chapters[0].title), "Intro");
    // Starts stay in the 100-nanosecond units of the chpl box, not in movie ticks: 20000000 is 2
    // seconds.
    EXPECT_EQ(chapters[1].start, 20000000u);
    EXPECT_EQ(AsString(chapters[1].title), "Middle & End");
    EXPECT_EQ(chapters[2].start, 40000000u);
    EXPECT_EQ(AsString(chapters[2].title), "Outro");
  }
  {
    REQUIRE_MEDIA_FILE(path, "chpl_nero_112__text_chapter_track__empty_stsz__nero-chapters.m4b");
    MovieParser movie(ReadWholeFile(path));
    ASSERT_TRUE(movie.ParseMovieBox());
    EXPECT_EQ(movie.parser.movie.chapters.Count(), 112u);
  }
  {
    REQUIRE_MEDIA_FILE(path, "chpl_nero_aac_encoder__tones_nero_16000_mono_aac_lc.m4a");
    MovieParser movie(ReadWholeFile(path));
    ASSERT_TRUE(movie.ParseMovieBox());
    ASSERT_EQ(movie.parser.movie.chapters.Count(), 1u);
    EXPECT_EQ(movie.parser.movie.chapters[0].start, 1640000u);
    // A chapter without a title still counts as an entry, with a title of length zero.
    EXPECT_EQ(movie.parser.movie.chapters[0].title.Length(), 0u);
  }
}

TEST(MediaMoviesTest, BrokenTablesAndDescriptions) {
  {
    REQUIRE_MEDIA_FILE(path, "MALFORMED__stsc_first_chunk_out_of_range__chunk_out_of_range.mp4");
    MovieParser movie(ReadWholeFile(path));
    EXPECT_FALSE(movie.ParseMovieBox());
    // ElementsAre compares the whole list, so the refusal must give this message and no second
    // one.
    EXPECT_THAT(movie.Messages(), ElementsAre("MP4: invalid first_chunk in stsc."));
  }
  {
    // 1948 runs all starting at chunk 1: the last one covers every chunk.
    REQUIRE_MEDIA_FILE(path, "MALFORMED__stsc_first_chunk_not_increasing__zero_empty_stsc.mp4");
    MovieParser movie(ReadWholeFile(path));
    ASSERT_TRUE(movie.ParseMovieBox());
    const Mp4Track* audio = FindTrack(movie.parser, FourCC("soun"));
    ASSERT_NE(audio, nullptr);
    // chunks[0] is read only inside the loop, so an empty chunk list never indexes past its end.
    for (const ChunkEntry& chunk : audio->chunks) EXPECT_EQ(chunk.samples, audio->chunks[0].samples);
  }
  {
    // A ctts claiming 1.6 billion runs in a 56-byte file.
    REQUIRE_MEDIA_FILE(path, "MALFORMED__fuzz__clusterfuzz-testcase-minimized-mp4-6093954524250112");
    MovieParser movie(ReadWholeFile(path));
    EXPECT_FALSE(movie.ParseMovieBox());
  }
  {
    REQUIRE_MEDIA_FILE(path, "stsd_two_avc1_entries__extradata-reload-multi-stsd.mp4");
    MovieParser movie(ReadWholeFile(path));
    ASSERT_TRUE(movie.ParseMovieBox());
    // Contains allows further messages beside this one. The parse itself succeeds and only the
    // track with the two descriptions is dropped, which is why the lookup below gives null.
    EXPECT_THAT(movie.Messages(), Contains("MP4: number of entries in stsd != 1"));
    EXPECT_EQ(FindTrack(movie.parser, FourCC("vide")), nullptr);
  }
  {
    // The audio track has no sample description; the video track stays.
    REQUIRE_MEDIA_FILE(path, "MALFORMED__audio_track_stsd_replaced_by_free__sample_missing_stsd.mp4");
    MovieParser movie(ReadWholeFile(path));
    ASSERT_TRUE(movie.ParseMovieBox());
    // Unlike a track with too many descriptions, one without any is dropped silently.
    EXPECT_THAT(movie.Messages(), IsEmpty());
    ASSERT_EQ(movie.parser.movie.tracks.Count(), 1u);
    EXPECT_EQ(movie.parser.movie.tracks[0].handlerType, FourCC("vide"));
  }
  {
    // No movie header and empty tables: nothing usable, nothing fatal.
    REQUIRE_MEDIA_FILE(path, "MALFORMED__mvhd_type_corrupted_no_timescale__udta_hdlr_size_overrun__no_timescale.mp4");
    MovieParser movie(ReadWholeFile(path));
    // A successful parse does not promise a track or even a timescale, so code that uses the
    // result has to look at both.
    ASSERT_TRUE(movie.ParseMovieBox());
    EXPECT_EQ(movie.parser.movieTimescale, 0u);
    EXPECT_TRUE(movie.parser.movie.tracks.Empty());
  }
  {
    REQUIRE_MEDIA_FILE(path, "MALFORMED__truncated_in_mvhd__init_truncated.mp4");
    MovieParser movie(ReadWholeFile(path));
    EXPECT_FALSE(movie.ParseMovieBox());
  }
}

TEST(MediaMoviesTest, LargeChunkOffsetsAndUnsupportedHandlers) {
  // An AAC track and three metadata tracks, all with co64.
  REQUIRE_MEDIA_FILE(path, "co64__mett_metadata_tracks__nonprintable-atom-type.m4a");
  MovieParser movie(ReadWholeFile(path));
  ASSERT_TRUE(movie.ParseMovieBox());
  // Tracks with other handlers are left out rather than kept as empty entries, so the audio track
  // is at index 0 whatever its place in the file.
  ASSERT_EQ(movie.parser.movie.tracks.Count(), 1u);
  const Mp4Track& audio = movie.parser.movie.tracks[0];
  EXPECT_EQ(audio.handlerType, FourCC("soun"));
  ASSERT_EQ(audio.chunks.size(), 2u);
  // co64 entries are 64-bit and big-endian. Read as 32-bit ones, the first would give only the
  // upper half of 2924, which is 0.
  EXPECT_EQ(audio.chunks[0].offset, 2924u);
  EXPECT_EQ(audio.chunks[1].offset, 9753u);
}

TEST(MediaMoviesTest, SubtitleHandlerNeedsExtensions) {
  REQUIRE_MEDIA_FILE(path, "tx3g_styl__hdlr_sbtl__sample_MP4.mp4");
  MovieParser plain(ReadWholeFile(path));
  ASSERT_TRUE(plain.ParseMovieBox());
  EXPECT_TRUE(plain.parser.movie.tracks.Empty());

  MovieParser extended(ReadWholeFile(path));
  // The flag must be set before ParseMovieBox, since handlers are accepted or dropped during the
  // parse. A second parser is used so that nothing from the plain run carries over.
  extended.parser.extensions = true;
  ASSERT_TRUE(extended.ParseMovieBox());
  ASSERT_EQ(extended.parser.movie.tracks.Count(), 1u);
  // An accepted subtitle track is reported under "text", so a search for its own handler type
  // would not find it.
  EXPECT_EQ(extended.parser.movie.tracks[0].handlerType, FourCC("text"));
  EXPECT_EQ(extended.parser.movie.tracks[0].sampleCount, 1639u);
}

// The files whose movie parse fails, each for a fault of its own.
const char* const kRefusedFiles[] = {
    "MALFORMED__fuzz__clusterfuzz-testcase-minimized-mp4-6093954524250112",
    "MALFORMED__stsc_first_chunk_out_of_range__chunk_out_of_range.mp4",
    "MALFORMED__truncated_in_mvhd__init_truncated.mp4",
    // An AMR-WB entry without its "damr" box.
    "amr_wb_sawb__3gp4__bbb_mono_16kHz_23.05kbps_amrwb.3gp",
};

// The std::string operand makes == compare characters, not pointers. The match is on the full file
// name, so a renamed file counts as one that must parse.
bool ExpectedToBeRefused(const std::string& name) {
  for (const char* refused : kRefusedFiles)
    if (name == refused) return true;
  return false;
}

// Every file, every top-level movie: no crash, the known refusals and no
// others, and each kept track has what the frame reader relies on.
TEST(MediaMoviesTest, EveryFileParsesAndKeepsOnlyCompleteTracks) {
  REQUIRE_MEDIA_DIR();
  for (const std::string& name : MediaFileNames()) {
    // Adds the file name to each failure below, which would otherwise not tell which pass of the
    // loop it came from.
    SCOPED_TRACE(name);
    MovieParser movie(ReadWholeFile(MediaPath(name)));
    OpenContext& parser = movie.parser;
    BoxWalk walk(parser.cursor, BoxSpan{0, movie.Source().Data().size()});
    BoxHeader box;
    bool failed = false;
    // failed is tested first, so the walk does not go on from wherever a failed parse left the
    // cursor.
    while (!failed && walk.Next(box)) {
      // A file without a top-level moov never sets failed and therefore counts as parsed.
      if (box.type == FourCC("moov")) failed = !ParseMovie(parser, walk.Child());
    }
    // Checked before failures are skipped, so the cursor must be back on the file after a refused
    // movie too.
    EXPECT_EQ(parser.cursor.Source(), &movie.Source());
    // Comparing the two flags catches both a new refusal and a listed file that suddenly parses.
    EXPECT_EQ(failed, ExpectedToBeRefused(name));
    // A failed parse leaves the track it stopped in as it was.
    if (failed) continue;
    // A movie that kept no tracks passes here; the checks bind only the tracks that were kept.
    for (const Mp4Track& track : parser.movie.tracks) {
      EXPECT_NE(track.codecTag, 0u);
      EXPECT_NE(track.timescale, 0u);
      EXPECT_NE(track.language[0], 0);
      EXPECT_FALSE(track.sampleSizes.empty());
      EXPECT_FALSE(track.chunks.empty());
      EXPECT_FALSE(track.timeToSample.empty());
    }
  }
}

}  // namespace
}  // namespace mp4test
