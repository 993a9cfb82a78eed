// Open to the last frame on complete files: files built here, where every
// sample's bytes and times are known, and the real files of other tools,
// checked against their own parsed tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/oleauto.h"
#include "tests/plugin/parser_fixture.h"
#include "tests/support/media_files.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/parser_settings.h"

namespace mp4test {
namespace {

Bytes AvcConfig() { return Box("avcC", Bytes{1, 0x64, 0, 0x1F, 0xFF, 0xE0, 0}); }

using MediaFramesTest = ParserTest;

TEST_F(MediaFramesTest, EveryFrameOfABuiltFileComesOutWithItsBytesAndTimes) {
  TrackSpec video;
  video.timescale = 25;
  video.sampleEntries = {VideoSampleEntry("avc1", 64, 48, AvcConfig())};
  for (uint32_t i = 0; i < 12; ++i) video.samples.push_back(Bytes(100 + i, static_cast<uint8_t>(0x10 + i)));
  video.samplesPerChunk = 5;
  video.syncSamples = std::vector<uint32_t>{1, 7};
  TrackSpec other = video;
  other.timescale = 1000;
  other.sampleDelta = 30;
  other.samples.clear();
  for (uint32_t i = 0; i < 20; ++i) other.samples.push_back(Bytes(7 + i, static_cast<uint8_t>(0x80 + i)));
  other.samplesPerChunk = 3;
  other.syncSamples.reset();
  MovieSpec movie;
  movie.tracks = {video, other};
  const MovieFile file = BuildMovieFile(movie);
  ASSERT_EQ(Open(file.bytes), S_OK);
  EXPECT_EQ(ReadUInt64(WIDE("Duration")), 600000000u);  // 20 x 30 ms

  const std::vector<DeliveredFrame> frames = ReadAll();
  ASSERT_EQ(frames.size(), 32u);
  size_t next[2] = {0, 0};
  int64_t last = 0;
  for (const DeliveredFrame& frame : frames) {
    ASSERT_LT(frame.track, 2u);
    const size_t sample = next[frame.track]++;
    SCOPED_TRACE(testing::Message() << "track " << frame.track << " sample " << sample);
    EXPECT_EQ(frame.payload, movie.tracks[frame.track].samples[sample]);
    EXPECT_EQ(frame.start,
              frame.track == 0 ? static_cast<int64_t>(sample) * 40000000 : static_cast<int64_t>(sample) * 30000000);
    EXPECT_EQ(frame.sync, frame.track == 1 || sample == 0 || sample == 6);
    EXPECT_GE(frame.start, last);
    last = frame.start;
  }

  // Seeking the opened file: video back to its sync sample 6 (240 ms), the
  // other track at 270 ms.
  ASSERT_EQ(parser->SeekTo(270000000), S_OK);
  DeliveredFrame first = {};
  hostkit::ComPtr<IHostFrame> made;
  ASSERT_EQ(parser->ReadFrame(0, made.Put()), S_OK);
  first = Capture(made.Get());
  EXPECT_EQ(first.track, 0u);
  EXPECT_EQ(first.start, 240000000);
  EXPECT_EQ(first.payload, movie.tracks[0].samples[6]);
  ASSERT_EQ(parser->ReadFrame(0, made.Put()), S_OK);
  EXPECT_EQ(Capture(made.Get()).start, 270000000);
}

// --- Real files ---------------------------------------------------------

// Where each sample of a track lies, from its chunk list alone, for as many
// samples as every table describes.
std::vector<uint64_t> SampleOffsets(const Mp4Track& track) {
  uint64_t described = track.sampleCount;
  auto limitBy = [&described](const std::vector<TimeRun>& runs) {
    uint64_t total = 0;
    for (const TimeRun& run : runs) total += run.count;
    described = std::min(described, total);
  };
  limitBy(track.timeToSample);
  if (!track.compositionOffsets.empty()) limitBy(track.compositionOffsets);
  std::vector<uint64_t> offsets;
  for (const ChunkEntry& chunk : track.chunks) {
    uint64_t position = chunk.offset;
    for (uint32_t i = 0; i < chunk.samples && offsets.size() < described; ++i) {
      const uint32_t n = static_cast<uint32_t>(offsets.size());
      offsets.push_back(position);
      position += n < track.sampleSizes.size() ? track.sampleSizes[n] : track.sampleSizes[0];
    }
  }
  return offsets;
}

uint32_t SizeOf(const Mp4Track& track, size_t n) {
  return n < track.sampleSizes.size() ? track.sampleSizes[n] : track.sampleSizes[0];
}

// The stored bytes as the host gets them: 16-bit "raw " audio turned into
// signed little-endian samples.
Bytes AsDelivered(const Mp4Track& track, Bytes stored) {
  if (track.codecTag != FourCC("raw ") || track.bitsPerSample != 16) return stored;
  for (size_t i = 0; i + 1 < stored.size(); i += 2) {
    const uint8_t high = stored[i];
    stored[i] = stored[i + 1];
    stored[i + 1] = static_cast<uint8_t>(high ^ 0x80);
  }
  return stored;
}

// Text tracks whose frames are made from the samples: at most two a sample,
// none for a sample without text.
bool IsConvertedText(const Mp4Track& track) {
  return track.codecTag == FourCC("tx3g") || track.codecTag == FourCC("text");
}

// Bytes before a sample are allowed only where a track of several sample
// descriptions switches to another: its parameter sets as NAL units of the
// track's length size.
void ExpectParameterSetUnits(const Mp4Track& track, const Bytes& prefix) {
  ASSERT_FALSE(track.entryParameterSets.empty()) << prefix.size() << " bytes before the sample";
  const bool hevc = track.codecTag == FourCC("hvc1") || track.codecTag == FourCC("hev1");
  const Bytes config(track.codecPrivate.Data(), track.codecPrivate.Data() + track.codecPrivate.Length());
  ASSERT_GT(config.size(), hevc ? 21u : 4u);
  const size_t lengthSize = (config[hevc ? 21 : 4] & 3u) + 1;
  size_t at = 0;
  while (at < prefix.size()) {
    ASSERT_LE(at + lengthSize, prefix.size());
    size_t length = 0;
    for (size_t i = 0; i < lengthSize; ++i) length = length << 8 | prefix[at + i];
    at += lengthSize;
    ASSERT_GT(length, 0u);
    ASSERT_LE(at + length, prefix.size());
    const uint32_t type = hevc ? (prefix[at] >> 1) & 0x3F : prefix[at] & 0x1F;
    if (hevc) {
      EXPECT_TRUE(type >= 32 && type <= 34) << "NAL unit type " << type;  // VPS, SPS, PPS
    } else {
      EXPECT_TRUE(type == 7 || type == 8 || type == 13) << "NAL unit type " << type;  // SPS, PPS, SPS extension
    }
    at += length;
  }
}

struct FileOutcome {
  HRESULT open = E_FAIL;
  HRESULT end = S_OK;
  size_t tracks = 0;
  size_t frames = 0;
};

// Reads every frame and checks each track's frames against its tables.
FileOutcome CheckFile(const std::string& name, bool extensions) {
  SCOPED_TRACE(name + (extensions ? " (extensions)" : ""));
  FileOutcome outcome;
  const Bytes bytes = ReadWholeFile(MediaPath(name));
  const hostkit::ComPtr<IMediaParser> parser = CreateParser();
  hostkit::ComPtr<IPropertyBag> bag;
  parser->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(bag.Put()));
  EXPECT_EQ(WriteBoolSetting(bag.Get(), WIDE("Extensions"), extensions), S_OK);
  const hostkit::ComPtr<RecordingByteSource> source = RecordingByteSource::Create(bytes);
  const hostkit::ComPtr<hostkit::ErrorSink> sink = hostkit::ErrorSink::Create();
  const hostkit::ComPtr<RecordingAllocator> allocator = RecordingAllocator::Create();
  outcome.open = parser->Open(source.Get(), 0, sink.Get(), allocator.Get());
  EXPECT_EQ(sink->MalformedCount(), 0u);
  if (outcome.open != S_OK) return outcome;

  const Movie& state = static_cast<Mp4Parser*>(parser.Get())->MovieForTesting();
  outcome.tracks = state.tracks.Count();
  std::vector<std::vector<uint64_t>> offsets;
  size_t samples = 0;
  for (const Mp4Track& track : state.tracks) {
    offsets.push_back(SampleOffsets(track));
    samples += offsets.back().size();
  }
  const std::vector<DeliveredFrame> frames = CollectFrames(
      [&parser](IHostFrame** frame) { return parser->ReadFrame(0, frame); }, &outcome.end, 2 * samples + 16);
  outcome.frames = frames.size();

  std::vector<size_t> delivered(outcome.tracks, 0);
  std::vector<uint64_t> payloadBytes(outcome.tracks, 0);
  std::vector<int64_t> lastStart(outcome.tracks, INT64_MIN);
  for (const DeliveredFrame& frame : frames) {
    if (frame.track >= outcome.tracks) {
      ADD_FAILURE() << "frame of track " << frame.track;
      continue;
    }
    const Mp4Track& track = state.tracks[frame.track];
    const size_t n = delivered[frame.track]++;
    SCOPED_TRACE(testing::Message() << "track " << frame.track << " frame " << n);
    if (track.compositionOffsets.empty()) {
      EXPECT_GE(frame.start, lastStart[frame.track]);
    }
    lastStart[frame.track] = frame.start;
    // Event lines and QuickTime texts, not the stored bytes.
    if (IsConvertedText(track)) continue;
    if (n >= offsets[frame.track].size()) {
      ADD_FAILURE() << "more frames than samples";
      continue;
    }
    const uint32_t size = SizeOf(track, n);
    if (frame.payload.size() < size) {
      ADD_FAILURE() << frame.payload.size() << " bytes, " << size << " in the table";
      continue;
    }
    const uint64_t at = offsets[frame.track][n];
    if (at + size > bytes.size()) {
      ADD_FAILURE() << "a frame from beyond the end of the file";
      continue;
    }
    const Bytes stored(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + size));
    const Bytes prefix(frame.payload.begin(), frame.payload.end() - size);
    const Bytes sample(frame.payload.end() - size, frame.payload.end());
    EXPECT_TRUE(sample == AsDelivered(track, stored)) << "bytes differ from the file at " << at;
    if (!prefix.empty()) ExpectParameterSetUnits(track, prefix);
    payloadBytes[frame.track] += size;
  }

  // A file whose data stops inside a sample ends with the short-read error;
  // any other file delivers every sample of every track.
  if (outcome.end != S_FALSE) {
    EXPECT_EQ(outcome.end, E_FAIL);
    bool truncated = false;
    for (size_t t = 0; t < outcome.tracks; ++t)
      for (size_t n = delivered[t]; n < offsets[t].size(); ++n)
        truncated = truncated || offsets[t][n] + SizeOf(state.tracks[t], n) > bytes.size();
    EXPECT_TRUE(truncated) << "ReadFrame failed with " << std::hex << outcome.end;
    return outcome;
  }
  for (size_t t = 0; t < outcome.tracks; ++t) {
    SCOPED_TRACE(testing::Message() << "track " << t);
    const Mp4Track& track = state.tracks[t];
    if (IsConvertedText(track)) {
      EXPECT_LE(delivered[t], 2 * offsets[t].size());
      continue;
    }
    EXPECT_EQ(delivered[t], offsets[t].size());
    uint64_t tableBytes = 0;
    for (size_t n = 0; n < offsets[t].size(); ++n) tableBytes += SizeOf(track, n);
    EXPECT_EQ(payloadBytes[t], tableBytes);
  }
  return outcome;
}

TEST_F(MediaFramesTest, TheExtensionsSettingIsOffInANewParserAndReachesTheMovieParser) {
  // Timed text under the handler "sbtl" is kept only with the extensions on.
  REQUIRE_MEDIA_FILE(path, "tx3g_styl__hdlr_sbtl__sample_MP4.mp4");
  const Bytes file = ReadWholeFile(path);
  EXPECT_EQ(Open(file), E_FAIL);

  parser = CreateParser();
  parser->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(bag.Put()));
  VARIANT on;
  VariantInit(&on);
  on.vt = VT_I4;
  on.lVal = 1;
  ASSERT_EQ(bag->Write(WIDE("Extensions"), &on), S_OK);
  EXPECT_EQ(on.vt, VT_BOOL);
  VARIANT value;
  EXPECT_EQ(ReadProperty(WIDE("Extensions"), value), E_INVALIDARG);
  ASSERT_EQ(Open(file), S_OK);
  EXPECT_EQ(OpenedMovie().tracks[0].codecTag, FourCC("tx3g"));
}

TEST(RealMediaFramesTest, EveryFrameOfEveryRealFileMatchesItsTables) {
  REQUIRE_MEDIA_DIR();
  const std::vector<std::string> names = MediaFileNames();
  ASSERT_FALSE(names.empty());
  // Many files hold only tracks the plug-in does not serve, and broken files
  // may fail to open: each must only open or fail cleanly.
  size_t opened = 0;
  for (const std::string& name : names)
    for (bool extensions : {false, true}) opened += CheckFile(name, extensions).open == S_OK;
  EXPECT_GT(opened, 0u);
}

}  // namespace
}  // namespace mp4test
