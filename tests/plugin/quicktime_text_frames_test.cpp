// QuickTime text tracks in frame reading: each sample's text alone, in UTF-8,
// with the sample's own times; samples without text give no frame.
#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/playback_fixture.h"

namespace mp4test {
namespace {

Bytes TextSample(const Bytes& text) { return Cat({U16(static_cast<uint16_t>(text.size())), text}); }

class QuickTimeTextFramesTest : public PlaybackTest {
 protected:
  // One sample a second, each in its own chunk.
  void Build(const std::vector<Bytes>& samples) {
    Bytes file = Zeros(64);
    Mp4Track track;
    track.handlerType = FourCC("text");
    track.codecTag = FourCC("text");
    track.timescale = 1000;
    track.sampleCount = static_cast<uint32_t>(samples.size());
    for (const Bytes& sample : samples) {
      track.chunks.push_back({file.size(), 1, 1});
      track.sampleSizes.push_back(static_cast<uint32_t>(sample.size()));
      track.timeToSample.push_back({1, 1000});
      Append(file, sample);
    }
    SetFile(file);
    AddTrack(std::move(track));
    movie.duration = 5000000000;
    StartTracks();
  }
};

TEST_F(QuickTimeTextFramesTest, EachSampleIsItsTextInUtf8) {
  // Plain text with a style box after it, an empty sample that clears the
  // screen, Mac OS Roman, a sample whose length runs past its end.
  Build({Cat({TextSample(Text("Hello")), Box("styl", U16(0))}), TextSample({}), TextSample(Text("caf\x8E\rbar")),
         Cat({U16(9), Text("short")})});
  const std::vector<DeliveredFrame> frames = ReadAll();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(std::string(frames[0].payload.begin(), frames[0].payload.end()), "Hello");
  EXPECT_EQ(std::string(frames[1].payload.begin(), frames[1].payload.end()), "caf\xC3\xA9\nbar");
  const int64_t starts[] = {0, 2000000000};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].start, starts[i]);
    EXPECT_EQ(frames[i].stop, starts[i] + 1000000000);
    EXPECT_EQ(frames[i].flags, FrameFlagStart | FrameFlagStop);
    EXPECT_TRUE(frames[i].sync);
  }
  EXPECT_EQ(allocator->LiveFrames(), 0);
}

}  // namespace
}  // namespace mp4test
