// ostrel-mp4 info end to end: the built host and module on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/media_files.h"
#include "tests/support/movie_fixtures.h"
#include "tests/tools/tool_json.h"

namespace tooltest {
namespace {

using StringList = std::vector<std::string>;

// The payload of the first box of `type` in a file, found by its type bytes.
std::string BoxPayloadHex(const std::string& file, const std::string& type) {
  const std::string bytes = ReadFileText(file);
  const size_t at = bytes.find(type);
  if (at == std::string::npos || at < 4) return {};
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const size_t size =
      size_t{byte(at - 4)} << 24 | size_t{byte(at - 3)} << 16 | size_t{byte(at - 2)} << 8 | byte(at - 1);
  std::string hex;
  static const char digits[] = "0123456789abcdef";
  for (size_t i = at + 4; i < at - 4 + size && i < bytes.size(); ++i) {
    hex.push_back(digits[byte(i) >> 4]);
    hex.push_back(digits[byte(i) & 15]);
  }
  return hex;
}

TEST(ToolInfo, ExampleFileGivesEveryTrackPropertyChapterAndTheExactForm) {
  const std::string file = ExamplePath("example.mp4");
  const Json info = InfoJson(file);
  EXPECT_EQ(info.Keys(), (StringList{"file", "result", "duration_ns", "title", "segment_top", "messages", "tracks",
                                     "chapters", "redirects"}));
  EXPECT_EQ(info["file"].Str(), file);
  EXPECT_EQ(info["result"].Str(), "S_OK");
  // The audio is the longest track: 3 s of samples at 44.1 kHz and the encoder's 1024 priming samples.
  EXPECT_EQ(info["duration_ns"].Int(), (3 * 44100 + 1024) * 1000000000LL / 44100);
  EXPECT_EQ(info["title"].Str(), "Ostrel example");  // ffmpeg's iTunes item
  EXPECT_EQ(info["segment_top"].Int(), static_cast<int64_t>(std::filesystem::file_size(file)));
  EXPECT_EQ(info["messages"].Size(), 0u);
  EXPECT_EQ(info["redirects"].Size(), 0u);

  // ffmpeg's chapter track (a "text" entry in the tx3g layout that the video
  // names in "tref"/"chap") is no track; its titles repeat the "chpl" ones.
  ASSERT_EQ(info["tracks"].Size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(info["tracks"][i]["index"].Int(), static_cast<int64_t>(i));
  const Json& video = info["tracks"][0]["properties"];
  EXPECT_EQ(video.Keys(), (StringList{"Type", "CodecID", "CodecPrivate", "CodecPrivateAlt", "Name", "Language",
                                      "Video.PixelWidth", "Video.PixelHeight", "Video.DisplayWidth",
                                      "Video.DisplayHeight", "DefaultDuration"}));
  EXPECT_EQ(video["Type"].Int(), 1);
  EXPECT_EQ(video["CodecID"].Str(), "V_MPEG4/ISO/AVC");
  EXPECT_EQ(video["CodecPrivate"].Str(), BoxPayloadHex(file, "avcC"));
  EXPECT_EQ(video["CodecPrivateAlt"].Str(), "");
  EXPECT_EQ(video["Language"].Str(), "und");
  EXPECT_EQ(video["Video.PixelWidth"].Int(), 160);
  EXPECT_EQ(video["Video.PixelHeight"].Int(), 120);
  EXPECT_EQ(video["DefaultDuration"].Int(), 40000000);  // 25 frames per second

  const Json& audio = info["tracks"][1]["properties"];
  EXPECT_EQ(audio["Type"].Int(), 2);
  EXPECT_EQ(audio["CodecID"].Str(), "A_AAC");
  EXPECT_EQ(audio["Language"].Str(), "eng");
  EXPECT_EQ(audio["Audio.Channels"].Int(), 1);
  EXPECT_EQ(audio["Audio.SamplingFreq"].Int(), 44100);
  EXPECT_FALSE(audio.Has("Video.PixelWidth"));
  EXPECT_FALSE(audio.Has("FOURCC"));

  const Json& text = info["tracks"][2]["properties"];
  EXPECT_EQ(text["Type"].Int(), 17);
  EXPECT_EQ(text["CodecID"].Str(), "S_TEXT/ASS2");
  EXPECT_EQ(text["Name"].Str(), "SubtitleHandler");

  ASSERT_EQ(info["chapters"].Size(), 3u);
  const std::pair<int64_t, std::string> chapters[] = {{0, "Opening"}, {1000000000, "Café"}, {2000000000, "End"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(info["chapters"][i].Keys(), (StringList{"start_ns", "title"}));
    EXPECT_EQ(info["chapters"][i]["start_ns"].Int(), chapters[i].first);
    EXPECT_EQ(info["chapters"][i]["title"].Str(), chapters[i].second);
  }
}

TEST(ToolInfo, StrictLeavesTheExtensionsOffSoSbtlTimedTextIsDropped) {
  // ffmpeg writes its timed text under the handler "sbtl", which only the extensions read.
  const Json info = InfoJson(ExamplePath("example.mp4"), {"--strict"});
  EXPECT_EQ(CodecIds(info), (StringList{"V_MPEG4/ISO/AVC", "A_AAC"}));
}

TEST(ToolInfo, RealFilesListTheirTracksCodecIds) {
  REQUIRE_MEDIA_DIR();
  struct Case {
    const char* file;
    StringList codecIds;
  };
  const Case cases[] = {
      {"tx3g_hdlr_text__mp4v_aac__sample_MP4_SRT.mp4", {"A_AAC", "V_MPEG4/ISO/ASP", "S_TEXT/ASS2"}},
      {"vobsub_mp4s_esds_oti_E0__hdlr_subp__sample_with_vobsub.mp4", {"V_MPEG4/ISO/AVC", "A_AC3", "S_VOBSUB"}},
      {"h263_s263_d263__amr_samr__3gp4__MOV00006.3gp", {"V_FOURCC", "A_ACM"}},
      {"amr_nb_samr_damr__3gp4__bbb_mono_8kHz_12.2kbps_amrnb.3gp", {"A_ACM"}},
      {"stz2_field8__mp3_in_mp4_oti6B__fq_stz2.mp4", {"A_MPEG/L3"}},
      {"pcm_raw_u8_mono__surge-1-8-raw.mov", {"A_PCM/INT/LIT"}},
      {"tx3g_styl__hdlr_text__stz2_field16__gpac_made.mp4", {"S_TEXT/ASS2"}},
      {"EDGE__mdat_size0_extends_to_eof__zero-length-mdat.m4a", {"A_AAC"}},
      {"EDGE__largesize_mdat_first_no_ftyp__extended_atom_size_probe.mp4", {"V_MPEG4/ISO/ASP"}},
  };
  for (const Case& c : cases) {
    const Json info = InfoJson(mp4test::MediaPath(c.file));
    EXPECT_EQ(info["result"].Str(), "S_OK") << c.file;
    EXPECT_EQ(CodecIds(info), c.codecIds) << c.file;
  }
  // FOURCC: the tag itself for V_FOURCC (first character lowest), the format tag 7 for mu-law.
  EXPECT_EQ(InfoJson(mp4test::MediaPath("svq3_SMI__svq3_watermark.mov"))["tracks"][0]["properties"]["FOURCC"].Int(),
            0x33515653);
  EXPECT_EQ(InfoJson(mp4test::MediaPath("pcm_ulaw_mono__surge-1-16-B-ulaw.mov"))["tracks"][0]["properties"]["FOURCC"]
                .Int(),
            7);
}

TEST(ToolInfo, ChaptersOfNeroChapterLists) {
  REQUIRE_MEDIA_DIR();
  const Json three = InfoJson(mp4test::MediaPath("chpl_nero_3__qt_text_chapter_track__sample_MP4_chapters.mp4"));
  ASSERT_EQ(three["chapters"].Size(), 3u);
  const std::pair<int64_t, std::string> expected[] = {
      {0, "Intro"}, {2000000000, "Middle & End"}, {4000000000, "Outro"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(three["chapters"][i]["start_ns"].Int(), expected[i].first);
    EXPECT_EQ(three["chapters"][i]["title"].Str(), expected[i].second);
  }
  // Written by the Nero encoder itself: one chapter at 0.164 s with an empty title.
  const Json one = InfoJson(mp4test::MediaPath("chpl_nero_aac_encoder__tones_nero_16000_mono_aac_lc.m4a"));
  ASSERT_EQ(one["chapters"].Size(), 1u);
  EXPECT_EQ(one["chapters"][0]["start_ns"].Int(), 164000000);
  EXPECT_EQ(one["chapters"][0]["title"].Str(), "");

  const Json many = InfoJson(mp4test::MediaPath("chpl_nero_112__text_chapter_track__empty_stsz__nero-chapters.m4b"));
  ASSERT_EQ(many["chapters"].Size(), 112u);
  EXPECT_EQ(many["chapters"][0]["title"].Str(), "001");
  EXPECT_EQ(many["chapters"][111]["title"].Str(), "112");
}

TEST(ToolInfo, TheChapterArrayReadInPlaceAgreesWithTheEnumerators) {
  REQUIRE_MEDIA_DIR();
  const std::pair<std::string, int> cases[] = {
      {ExamplePath("example.mp4"), 3},
      {mp4test::MediaPath("chpl_nero_112__text_chapter_track__empty_stsz__nero-chapters.m4b"), 112},
      {mp4test::MediaPath("chpl_nero_aac_encoder__tones_nero_16000_mono_aac_lc.m4a"), 1},
      {mp4test::MediaPath("ctts_v0_with_negative_offsets__white.mp4"), 0},
  };
  for (const auto& [file, chapters] : cases) {
    const RunResult run = RunTool({"info", file, "--check"});
    EXPECT_EQ(run.exitStatus, 0) << file << "\n" << run.err;
    EXPECT_EQ(run.err, "");
    const std::string agreed = "\nchapter array: " + std::to_string(chapters) + " chapters, as enumerated\n";
    EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), agreed.size())), agreed) << run.out;
  }
}

TEST(ToolInfo, AFileTheParserCannotOpenGivesTheFailureFormAndStatusOne) {
  REQUIRE_MEDIA_DIR();
  struct Case {
    const char* file;
    StringList messages;
    StringList strictMessages;  // "--strict": the messages of the strict plug-in
  };
  const Case cases[] = {
      {"MALFORMED__truncated_in_mvhd__init_truncated.mp4", {}, {}},
      {"MALFORMED__ftyp_size0_hides_following_moov__mozilla_bug1079747.mp4",
       {"MP4: ftyp box is too small."},
       {"MP4: ftyp box is too small."}},
      {"MALFORMED__largesize_mdat_beyond_eof__fq_size64", {"MP4: no movie box found; the file may be incomplete"}, {}},
  };
  for (const Case& c : cases) {
    for (const bool strict : {false, true}) {
      SCOPED_TRACE(strict ? "strict" : "extensions on");
      const std::string file = mp4test::MediaPath(c.file);
      const Json info = InfoJson(file, strict ? StringList{"--strict"} : StringList{}, 1);
      EXPECT_EQ(info.Keys(), (StringList{"file", "result", "messages"})) << c.file;
      EXPECT_EQ(info["file"].Str(), file);
      EXPECT_EQ(info["result"].Str(), "E_FAIL");
      StringList messages;
      for (size_t i = 0; i < info["messages"].Size(); ++i) messages.push_back(info["messages"][i].Str());
      EXPECT_EQ(messages, strict ? c.strictMessages : c.messages) << c.file;
    }
  }
}

TEST(ToolInfo, EveryMalformedFileEndsInOneOfTheTwoForms) {
  REQUIRE_MEDIA_DIR();
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(OSTREL_MEDIA_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("MALFORMED__", 0) != 0) continue;
    ++files;
    const RunResult run = RunTool({"info", entry.path().string(), "--json"});
    ASSERT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << name << "\n" << run.err;
    std::string error;
    const std::optional<Json> info = Json::Parse(run.out, &error);
    ASSERT_TRUE(info) << name << ": " << error;
    EXPECT_EQ((*info)["result"].Str(), run.exitStatus == 0 ? "S_OK" : "E_FAIL") << name;
    EXPECT_EQ(info->Size(), run.exitStatus == 0 ? 9u : 3u) << name;
    // What the sink received went to standard error too, one message a line.
    for (size_t i = 0; i < (*info)["messages"].Size(); ++i)
      EXPECT_NE(run.err.find((*info)["messages"][i].Str() + "\n"), std::string::npos) << name;
  }
  EXPECT_GT(files, 10u);
}

TEST(ToolInfo, AReferenceMovieGivesItsRedirectsAndSFalse) {
  using namespace mp4test;
  const auto redirect = [](std::string_view type, std::string_view ref) {
    return Box("rmda", {Box("rmdr", Zeros(8)),
                        FullBox("rdrf", 0, 0, {Type(type), U32(static_cast<uint32_t>(ref.size() + 1)), CString(ref)})});
  };
  MovieSpec movie;
  movie.moreMovie = Box("rmra", {redirect("url ", "http://example.com/high.mov"), redirect("alis", "low.mov")});
  const Bytes bytes = BuildMovieFile(movie).bytes;
  ScratchDir scratch;
  const std::string file = scratch.Path("reference.mov");
  WriteFileText(file, std::string(bytes.begin(), bytes.end()));
  const Json info = InfoJson(file);
  EXPECT_EQ(info["result"].Str(), "S_FALSE");
  EXPECT_EQ(info["tracks"].Size(), 0u);
  ASSERT_EQ(info["redirects"].Size(), 2u);
  EXPECT_EQ(info["redirects"][0].Keys(), (StringList{"type", "ref"}));
  EXPECT_EQ(info["redirects"][0]["type"].Str(), "url ");
  EXPECT_EQ(info["redirects"][0]["ref"].Str(), "http://example.com/high.mov");
  EXPECT_EQ(info["redirects"][1]["type"].Str(), "alis");
  EXPECT_EQ(info["redirects"][1]["ref"].Str(), "low.mov");
  // No track, so no frame.
  EXPECT_TRUE(FramesJson(file).empty());
}

TEST(ToolInfo, AvoidSeeksStopsAfterTheMovieAndHidesTheSegmentTop) {
  REQUIRE_MEDIA_DIR();
  // The movie box comes first: Open succeeds and "SegmentTop" is not served.
  const Json movieFirst = InfoJson(mp4test::MediaPath("tx3g_styl__hdlr_sbtl__sample_MP4.mp4"), {"--avoid-seeks"});
  EXPECT_EQ(movieFirst["result"].Str(), "S_OK");
  EXPECT_TRUE(movieFirst["segment_top"].IsNull());
  EXPECT_TRUE(movieFirst.Has("segment_top"));
  // ffmpeg writes the media data first, which a source that cannot seek cannot pass.
  const Json dataFirst = InfoJson(ExamplePath("example.mp4"), {"--avoid-seeks"}, 1);
  EXPECT_EQ(dataFirst["result"].Str(), "E_FAIL");
  ASSERT_EQ(dataFirst["messages"].Size(), 1u);
  EXPECT_EQ(dataFirst["messages"][0].Str(), "MP4: This MP4 file requires a seekable source.");
}

StringList MessagesOf(const Json& info) {
  StringList messages;
  for (size_t i = 0; i < info["messages"].Size(); ++i) messages.push_back(info["messages"][i].Str());
  return messages;
}

TEST(ToolInfo, TracksThatCannotPlayAreNamedUnlessStrict) {
  using namespace mp4test;
  TrackSpec encrypted;
  encrypted.sampleEntries = {VideoSampleEntry("encv", 64, 48, ProtectionSchemeBox("avc1", "cenc"))};
  encrypted.samples = {Bytes(10, 1)};
  TrackSpec unknown = encrypted;
  unknown.sampleEntries = {VideoSampleEntry("xyzw", 64, 48)};
  TrackSpec playable = encrypted;
  playable.sampleEntries = {VideoSampleEntry("avc1", 64, 48, Box("avcC", Bytes{1, 0x42, 0, 0x1E, 0xFF}))};
  MovieSpec movie;
  movie.tracks = {encrypted, unknown, playable};
  const Bytes bytes = BuildMovieFile(movie).bytes;
  ScratchDir scratch;
  const std::string file = scratch.Path("protected.mp4");
  WriteFileText(file, std::string(bytes.begin(), bytes.end()));

  const StringList told = {"MP4: track 1 is encrypted (cenc); it cannot be played without its key",
                           "MP4: track 2: 'xyzw' is not supported; skipped"};
  const Json info = InfoJson(file);
  EXPECT_EQ(info["tracks"].Size(), 1u);
  EXPECT_EQ(MessagesOf(info), told);
  // The host prints them on standard error as it prints every message.
  const RunResult run = RunTool({"info", file});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, told[0] + "\n" + told[1] + "\n");
  EXPECT_NE(run.out.find("messages: 2\n  " + told[0] + "\n  " + told[1] + "\n"), std::string::npos) << run.out;

  const Json strict = InfoJson(file, {"--strict"});
  EXPECT_EQ(strict["tracks"].Size(), 1u);
  EXPECT_TRUE(MessagesOf(strict).empty());
}

TEST(ToolInfo, AFileEncryptedByFfmpegNamesItsScheme) {
  if (!ProgramInstalled("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir scratch;
  const std::string file = scratch.Path("cenc.mp4");
  const std::string key = "00112233445566778899aabbccddeeff";
  const RunResult made =
      RunProgram("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac",
                            "-encryption_scheme", "cenc-aes-ctr", "-encryption_key", key, "-encryption_kid", key, file});
  if (made.exitStatus != 0) GTEST_SKIP() << "this ffmpeg does not encrypt: " << made.err;
  EXPECT_EQ(MessagesOf(InfoJson(file, {}, 1)),
            (StringList{"MP4: track 1 is encrypted (cenc); it cannot be played without its key",
                        "MP4: no supported tracks found."}));
  EXPECT_EQ(MessagesOf(InfoJson(file, {"--strict"}, 1)), StringList{"MP4: no supported tracks found."});
}

TEST(ToolInfo, StartOffsetFindsAMovieBehindOtherBytes) {
  ScratchDir scratch;
  const std::string example = ExamplePath("example.mp4");
  const std::string shifted = scratch.Path("shifted.mp4");
  WriteFileText(shifted, std::string(1000, '\xAB') + ReadFileText(example));
  Json plain = InfoJson(example);
  Json behind = InfoJson(shifted, {"--start-offset", "1000"});
  EXPECT_EQ(CodecIds(behind), CodecIds(plain));
  EXPECT_EQ(behind["chapters"].Size(), 3u);
  EXPECT_EQ(behind["segment_top"].Int(), plain["segment_top"].Int() + 1000);
  // Every payload is read from behind the offset too.
  EXPECT_EQ(TrackMd5s(FramesJson(shifted, {"--start-offset", "1000"}), 1), TrackMd5s(FramesJson(example), 1));
}

// ffmpeg stores chapter titles as UTF-8 ("Café" is 43 61 66 C3 A9); they
// read the same through the enumerators and the array read in place whatever
// the system ANSI code page.
TEST(ToolInfo, Utf8ChapterTitlesReadTheSameUnderEitherCodePage) {
  const std::string example = ExamplePath("example.mp4");
  std::vector<std::pair<std::string, StringList>> files = {{example, {"Opening", "Café", "End"}}};
  ScratchDir scratch;
  const StringList scripts = {"Привет", "日本語", "Ελληνικά"};
  if (ProgramInstalled("ffmpeg")) {
    const std::string metadata = scratch.Path("chapters.txt");
    std::string text = ";FFMETADATA1\n";
    for (size_t i = 0; i < scripts.size(); ++i)
      text += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(i * 1000) + "\nEND=" +
              std::to_string(i * 1000 + 1000) + "\ntitle=" + scripts[i] + "\n";
    WriteFileText(metadata, text);
    const std::string made = scratch.Path("scripts.mp4");
    const RunResult run = RunProgram("ffmpeg", {"-v", "error", "-i", example, "-i", metadata, "-map", "0",
                                                "-map_chapters", "1", "-c", "copy", made});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    files.push_back({made, scripts});
  }
  for (const char* codePage : {"65001", "1252"}) {
    for (const auto& [file, titles] : files) {
      const Json info = InfoJson(file, {"--ansi-code-page", codePage});
      ASSERT_EQ(info["chapters"].Size(), titles.size()) << file;
      for (size_t i = 0; i < titles.size(); ++i)
        EXPECT_EQ(info["chapters"][i]["title"].Str(), titles[i]) << file << " under " << codePage;
      const RunResult check = RunTool({"info", file, "--check", "--ansi-code-page", codePage});
      EXPECT_EQ(check.exitStatus, 0) << check.out << check.err;
    }
  }
}

TEST(ToolInfo, FileTimeIsTheModificationTimeInWindowsUnits) {
  ScratchDir scratch;
  const std::string file = scratch.Path("dated.mp4");
  WriteFileText(file, ReadFileText(ExamplePath("example.mp4")));
  ASSERT_TRUE(SetModificationTime(file, 1000000000, 123456789));  // 2001-09-09 01:46:40 UTC
  const RunResult run = RunTool({"info", file});
  EXPECT_EQ(run.exitStatus, 0);
  // (seconds since 1601) x 10^7 + nanoseconds / 100
  EXPECT_NE(run.out.find("\nfile time: 126444736001234567\n"), std::string::npos) << run.out;
}

#if !defined(_WIN32)
// (Windows file names hold none of these characters.)
TEST(ToolInfo, JsonStringsAreEscapedWhateverTheBytes) {
  ScratchDir scratch;
  // A quote, a backslash, control characters, and a byte that is not UTF-8.
  const std::string name = "we\"ird\\name\ttab\x01\x1f\xff.mp4";
  const std::string file = scratch.Path(name);
  WriteFileText(file, ReadFileText(ExamplePath("example.mp4")));
  const RunResult run = RunTool({"info", file, "--json"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.out.find("we\\\"ird\\\\name\\u0009tab\\u0001\\u001f\xEF\xBF\xBD.mp4"), std::string::npos) << run.out;
  std::string error;
  const std::optional<Json> info = Json::Parse(run.out, &error);
  ASSERT_TRUE(info) << error;
  EXPECT_EQ((*info)["file"].Str(), scratch.Path("we\"ird\\name\ttab\x01\x1f\xEF\xBF\xBD.mp4"));
}

#endif

}  // namespace
}  // namespace tooltest
