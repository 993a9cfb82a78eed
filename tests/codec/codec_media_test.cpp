// The codecs of real files made by other tools, read through the movie parser.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "box/box_reader.h"
#include "box/movie_box.h"
#include "codec/track_properties.h"
#include "platform/oleauto.h"
#include "tests/codec/codec_fixture.h"
#include "tests/codec/ffmpeg_probe.h"
#include "tests/codec/opened_track.h"
#include "tests/support/media_files.h"
#include "tests/support/test_text.h"

namespace mp4test {
namespace {

// An Open context over a whole file, with its first "moov" parsed.
class MediaMovie {
 public:
  // The members' order matters: `parser` refers into `owned`, and `source_` and `sink_` are
  // declared ahead of both, so they are destroyed after the context that was given them.
  explicit MediaMovie(const std::string& path) : source_(RecordingByteSource::Create(ReadWholeFile(path))) {
    parser.errorSink = sink_.Get();
    parser.cursor.AttachSource(source_.Get());
  }

  // Walks the top-level boxes from the cursor and returns the result of parsing the first "moov";
  // later boxes are not looked at. It returns false when the headers run out without one, or at an
  // undersized header, since the distance to the next box comes from that header. Call it once, as
  // it does not rewind the cursor.
  bool Parse() {
    BoxHeader header;
    while (ReadBoxHeader(parser.cursor, header) && !header.undersized) {
      if (header.type == FourCC("moov")) return ParseMovie(parser, PayloadSpan(parser.cursor, header));
      parser.cursor.Skip(header.payloadSize);
    }
    return false;
  }
  std::vector<std::string> Messages() const { return sink_->Messages(); }

 private:
  hostkit::ComPtr<RecordingByteSource> source_;
  hostkit::ComPtr<hostkit::ErrorSink> sink_ = hostkit::ErrorSink::Create();

 public:
  OwnedContext owned;
  OpenContext& parser = owned.context;
};

// What the host reads of one track.
struct TrackFacts {
  std::string codecId;
  uint32_t fourcc = 0;  // 0: no "FOURCC" property
  uint32_t first = 0;   // "Video.PixelWidth" or "Audio.Channels"
  uint32_t second = 0;  // "Video.PixelHeight" or "Audio.SamplingFreq"
  Bytes privateStart;   // the first bytes of "CodecPrivate"
  uint32_t privateLength = 0;
};

// Gives 0 for a property that is absent or not a VT_UI4. ReadFacts ignores the returned HRESULT
// and relies on this, so a missing "FOURCC" compares equal to the 0 in the table.
HRESULT ReadNumber(const Mp4Track& track, const WCHAR* key, uint32_t& number) {
  VARIANT value;
  VariantInit(&value);
  const HRESULT result = ReadTrackProperty(&track, key, &value);
  number = value.vt == VT_UI4 ? value.ulVal : 0;
  return result;
}

TrackFacts ReadFacts(const Mp4Track& track) {
  TrackFacts facts;
  VARIANT value;
  VariantInit(&value);
  if (ReadTrackProperty(&track, WIDE("CodecID"), &value) == S_OK)
    facts.codecId = Utf8FromUtf16(BstrText(value.bstrVal));
  // Frees the BSTR and leaves the VARIANT empty for the next read.
  VariantClear(&value);
  // The private data arrives as a one-dimensional byte array, so its first bound is the full
  // length. Only up to 8 bytes are kept for comparison. Without the property, the length stays 0
  // and the start stays empty.
  if (ReadTrackProperty(&track, WIDE("CodecPrivate"), &value) == S_OK) {
    const SAFEARRAY* array = value.parray;
    facts.privateLength = array->rgsabound[0].cElements;
    const uint8_t* data = static_cast<const uint8_t*>(array->pvData);
    facts.privateStart.assign(data, data + std::min<uint32_t>(facts.privateLength, 8));
  }
  VariantClear(&value);
  ReadNumber(track, WIDE("FOURCC"), facts.fourcc);
  // The handler type decides which pair of keys is read, so `first` and `second` are width and
  // height for video, and channels and sampling rate otherwise.
  const bool video = track.handlerType == FourCC("vide");
  ReadNumber(track, video ? WIDE("Video.PixelWidth") : WIDE("Audio.Channels"), facts.first);
  ReadNumber(track, video ? WIDE("Video.PixelHeight") : WIDE("Audio.SamplingFreq"), facts.second);
  return facts;
}

void ExpectFacts(const Mp4Track& track, const TrackFacts& expected) {
  const TrackFacts facts = ReadFacts(track);
  EXPECT_EQ(facts.codecId, expected.codecId);
  EXPECT_EQ(facts.fourcc, expected.fourcc);
  EXPECT_EQ(facts.first, expected.first);
  EXPECT_EQ(facts.second, expected.second);
  EXPECT_EQ(facts.privateLength, expected.privateLength);
  // Compares only as many bytes as the expectation lists, so a case may give a short prefix or
  // none at all. If the track has fewer bytes than expected, the ranges differ in length and the
  // check fails. The full length is compared separately above.
  EXPECT_EQ(Bytes(facts.privateStart.begin(), facts.privateStart.begin() + std::min(facts.privateStart.size(),
                                                                                      expected.privateStart.size())),
            expected.privateStart);
}

struct MediaCase {
  const char* file;
  std::vector<TrackFacts> tracks;  // the kept audio and video tracks, in file order
};

const Bytes kFfmp = {'F', 'F', 'M', 'P'};
const Bytes kEmp = {'E', 'M', 'P', ' '};

// The FOURCC numbers hold the first character in the lowest byte, the reverse of the FourCC()
// codec tags: 0x33363273 has the bytes 73 32 36 33, "s263". An empty track list means that the
// parse succeeds but no audio or video track is kept. Numbers follow the order of TrackFacts:
// fourcc, width or channels, height or sampling rate, then the private data's start and its
// length.
const MediaCase kMediaCases[] = {
    {"amr_nb_samr_damr__3gp4__bbb_mono_8kHz_12.2kbps_amrnb.3gp", {{"A_ACM", 0x726D6173, 1, 8000, kFfmp, 9}}},
    {"h263_s263_d263__1frame__bbb_sunflower_QCIF_h263_1f.3gp", {{"V_FOURCC", 0x33363273, 176, 144, kFfmp, 7}}},
    {"h263_s263_d263__amr_samr__3gp4__MOV00006.3gp",
     {{"V_FOURCC", 0x33363273, 176, 144, kEmp, 7}, {"A_ACM", 0x726D6173, 1, 50, kEmp, 9}}},
    // The first box after the fixed fields is "gama", ahead of "SMI ".
    {"svq3_SMI__svq3_watermark.mov", {{"V_FOURCC", 0x33515653, 284, 240, {0x00, 0x02, 0x80, 0x00}, 4}}},
    {"qt_cmov_zlib_cmvd__svq3_ima4_sounddesc_v1__Vertical400kbit.sorenson3.mov",
     {{"V_FOURCC", 0x33515653, 320, 240, {'S', 'E', 'Q', 'H'}, 10}}},  // ima4 dropped
    {"cinepak_cvid_pal8_ctab__raw_pcm__TRUNCATED_mdat__catfight-cvid-pal8-partial.mov",
     {{"V_FOURCC", 0x64697663, 160, 120, {}, 0}, {"A_PCM/INT/LIT", 0, 1, 11025, {}, 0}}},
    {"qdm2__sounddesc_v1_wave_frma__surge-2-16-B-QDM2.mov",
     {{"A_ACM", 0x324D4451, 2, 44100, {0x00, 0x00, 0x00, 0x7C, 'Q', 'D', 'M', '2'}, 124}}},
    {"pcm_raw_u8_mono__surge-1-8-raw.mov", {{"A_PCM/INT/LIT", 0, 1, 44100, {}, 0}}},
    {"pcm_ulaw_mono__surge-1-16-B-ulaw.mov", {{"A_ACM", 7, 1, 44100, {}, 0}}},
    // twos is dropped, the video stays.
    {"pcm_twos__qt_brand__avc1__sample_twos_pcm.mp4", {{"V_MPEG4/ISO/AVC", 0, 1080, 720, {0x01, 0x64}, 42}}},
    // ProRes and the timecode track are dropped, the sound stays.
    {"pcm_sowt_sounddesc_v1__prores4444_ap4h__tmcd__prores4444_with_transparency.mov",
     {{"A_PCM/INT/LIT", 0, 2, 48000, {}, 0}}},
    {"ms0011_ima_adpcm_sounddesc_v1_wave_waveformatex__surge-2-16-L-ms11.mov", {}},
    {"lpcm_sounddesc_v2__qt_brand__fq_lpcm.mp4", {}},
    {"in24_sounddesc_v1_wave_frma_enda__fq_in24.mp4", {}},
    {"stz2_field8__mp3_in_mp4_oti6B__fq_stz2.mp4", {{"A_MPEG/L3", 0, 2, 44100, {}, 0}}},
    {"tx3g_hdlr_text__mp4v_aac__sample_MP4_SRT.mp4",
     {{"A_AAC", 0, 2, 32000, {}, 2}, {"V_MPEG4/ISO/ASP", 0, 190, 240, {0x00, 0x00, 0x01, 0xB0}, 32}}},
    {"EDGE__mdat_size0_extends_to_eof__zero-length-mdat.m4a", {{"A_AAC", 0, 1, 22050, {}, 7}}},
    {"chpl_nero_aac_encoder__tones_nero_16000_mono_aac_lc.m4a", {{"A_AAC", 0, 1, 16000, {}, 5}}},
    {"ctts_v0_with_negative_offsets__white.mp4", {{"V_MPEG4/ISO/AVC", 0, 320, 240, {0x01}, 40}}},
    {"EDGE__largesize_mdat_first_no_ftyp__extended_atom_size_probe.mp4",
     {{"V_MPEG4/ISO/ASP", 0, 352, 288, {0x00, 0x00, 0x01, 0xB0}, 50}}},
};

TEST(CodecMedia, TracksAnswerTheirCodecFacts) {
  REQUIRE_MEDIA_DIR();
  for (const MediaCase& c : kMediaCases) {
    SCOPED_TRACE(c.file);
    REQUIRE_MEDIA_FILE(path, c.file);
    MediaMovie movie(path);
    ASSERT_TRUE(movie.Parse());
    // The streamed front() is evaluated only when the check fails, that is when there is at least
    // one message.
    EXPECT_TRUE(movie.Messages().empty()) << movie.Messages().front();
    // Other handler types, such as text, are left out so that index i means the same track here
    // and in the expected list. The pointers refer into the movie's track vector, which must not
    // change while they are used.
    std::vector<const Mp4Track*> media;
    for (const Mp4Track& track : movie.parser.movie.tracks)
      if (track.handlerType == FourCC("vide") || track.handlerType == FourCC("soun")) media.push_back(&track);
    // Must stop the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(media.size(), c.tracks.size());
    for (size_t i = 0; i < media.size(); ++i) {
      SCOPED_TRACE(i);
      ExpectFacts(*media[i], c.tracks[i]);
    }
  }
}

// Sum of the block sizes, checking every block against the regrouping's rules.
uint64_t PcmBytes(const Mp4Track& track, uint32_t bytesPerFrame) {
  // After regrouping, each block has its own size entry and its own time entry. The loop below
  // indexes both lists by block number and depends on that.
  EXPECT_EQ(track.sampleSizes.size(), track.sampleCount);
  EXPECT_EQ(track.timeToSample.size(), track.sampleCount);
  // Chunks count blocks by now, not PCM frames, so their sum must match the new sample count.
  uint64_t inChunks = 0;
  for (const ChunkEntry& chunk : track.chunks) inChunks += chunk.samples;
  EXPECT_EQ(inChunks, track.sampleCount);
  uint64_t bytes = 0;
  for (uint32_t i = 0; i < track.sampleCount; ++i) {
    // A block's delta is its number of frames, at most 8192. With 4 bytes per frame, a full block
    // is 8192 * 4 = 32768 bytes; a chunk's last block may be shorter.
    EXPECT_LE(track.timeToSample[i].delta, 8192u);
    EXPECT_EQ(track.sampleSizes[i], track.timeToSample[i].delta * bytesPerFrame);
    bytes += track.sampleSizes[i];
  }
  return bytes;
}

// Returns the first kept track with this tag, or null, which is also the answer for a dropped
// track. The pointer is valid only as long as the parser's track vector is unchanged.
const Mp4Track* FindTrack(const OpenContext& parser, uint32_t codecTag) {
  for (const Mp4Track& track : parser.movie.tracks)
    if (track.codecTag == codecTag) return &track;
  return nullptr;
}

TEST(CodecMedia, UncompressedAudioComesInBlocks) {
  REQUIRE_MEDIA_DIR();
  struct Case {
    const char* file;
    uint32_t codecTag;
    // Covers all channels: 16-bit stereo takes 2 * 2 = 4 bytes.
    uint32_t bytesPerFrame;
    uint64_t frames;  // the stsz sample count
    uint32_t rate;
  };
  const Case cases[] = {
      {"pcm_raw_u8_mono__surge-1-8-raw.mov", FourCC("raw "), 1, 578298, 44100},
      {"pcm_ulaw_mono__surge-1-16-B-ulaw.mov", FourCC("ulaw"), 1, 578298, 44100},
      // Cut inside its media data: of the 420105 frames its tables claim, the
      // track keeps the 49609 that the file holds.
      {"cinepak_cvid_pal8_ctab__raw_pcm__TRUNCATED_mdat__catfight-cvid-pal8-partial.mov", FourCC("raw "), 1,
       49609, 11025},
      {"pcm_sowt_sounddesc_v1__prores4444_ap4h__tmcd__prores4444_with_transparency.mov", FourCC("sowt"), 4, 1920,
       48000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    REQUIRE_MEDIA_FILE(path, c.file);
    MediaMovie movie(path);
    ASSERT_TRUE(movie.Parse());
    const Mp4Track* track = FindTrack(movie.parser, c.codecTag);
    ASSERT_NE(track, nullptr);
    // Regrouping must neither lose nor repeat media data. For the "sowt" file, 1920 frames of 4
    // bytes make 7680 bytes, however the blocks are cut.
    EXPECT_EQ(PcmBytes(*track, c.bytesPerFrame), c.frames * c.bytesPerFrame);
    EXPECT_EQ(track->timescale, c.rate);
    // The time scale equals the sampling rate, so one time unit is one frame and the total time
    // equals the frame count.
    EXPECT_EQ(track->sampleTimeTotal, c.frames);
  }
}

TEST(CodecMedia, Qdm2PacketsBecomeSamples) {
  REQUIRE_MEDIA_FILE(path, "qdm2__sounddesc_v1_wave_frma__surge-2-16-B-QDM2.mov");
  MediaMovie movie(path);
  ASSERT_TRUE(movie.Parse());
  const Mp4Track* track = FindTrack(movie.parser, FourCC("QDM2"));
  ASSERT_NE(track, nullptr);
  // 565248 unit samples in stereo packets of 4096 samples and 2 x 185 bytes.
  EXPECT_EQ(track->sampleCount, 565248u / 4096);
  // A single entry stands for a size shared by all samples, unlike the PCM tracks, which list one
  // size per block. The times are likewise a single run, 138 samples of 4096 units.
  EXPECT_EQ(track->sampleSizes, std::vector<uint32_t>{370});  // bytes per frame: both channels
  ASSERT_EQ(track->timeToSample.size(), 1u);
  EXPECT_EQ(track->timeToSample[0].count, 138u);
  EXPECT_EQ(track->timeToSample[0].delta, 4096u);
  uint64_t inChunks = 0;
  // The chunks must have been recounted in packets too; left in unit samples, they would add up to
  // 565248.
  for (const ChunkEntry& chunk : track->chunks) inChunks += chunk.samples;
  EXPECT_EQ(inChunks, 138u);
  EXPECT_EQ(AsBytes(track->codecPrivate).size(), 124u);
}

TEST(CodecMedia, Qdm2FramesAreTheStreamsPackets) {
  if (!FfprobeInstalled()) GTEST_SKIP() << "ffprobe is not installed";
  REQUIRE_MEDIA_FILE(path, "qdm2__sounddesc_v1_wave_frma__surge-2-16-B-QDM2.mov");
  ProbedStream stream;
  ASSERT_TRUE(ProbeStream(path, "a:0", stream));
  ASSERT_EQ(stream.packets.size(), 138u);
  // Both settings must deliver the same packets at the same times.
  for (bool extensions : {false, true}) {
    SCOPED_TRACE(extensions ? "extensions on" : "extensions off");
    const OpenedTrack facts = OpenAndRead(ReadWholeFile(path), extensions, FourCC("soun"));
    ASSERT_EQ(facts.open, S_OK);
    ASSERT_EQ(facts.payloads.size(), stream.packets.size());
    for (size_t i = 0; i < facts.payloads.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "frame " << i);
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing the bytes of both packets.
      EXPECT_TRUE(facts.payloads[i] == stream.packets[i].data);
      // Converts ticks to nanoseconds. At a time base of 44100, a pts of 4096 is 4096 * 1e9 /
      // 44100, about 92879819 ns. The frame's start may differ from this by up to 1000 ns.
      const double start = static_cast<double>(stream.packets[i].pts) * 1e9 / static_cast<double>(stream.timeBase);
      EXPECT_NEAR(static_cast<double>(facts.headers[i].start), start, 1000);
    }
  }
}

TEST(CodecMedia, AnAmrEntryWithoutDamrFailsTheParse) {
  // This AMR-WB file's "sawb" entry has no child boxes at all.
  REQUIRE_MEDIA_FILE(path, "amr_wb_sawb__3gp4__bbb_mono_16kHz_23.05kbps_amrwb.3gp");
  MediaMovie movie(path);
  // Unlike an unsupported codec, whose track is dropped while the parse goes on, a supported one
  // without its configuration box makes ParseMovie return false and leaves exactly one message.
  EXPECT_FALSE(movie.Parse());
  EXPECT_EQ(movie.Messages(), std::vector<std::string>{"MP4: could not find damr box."});
}

}  // namespace
}  // namespace mp4test
