// Timed-text tracks in frame reading: event frames with the next sample's
// start as their stop, the parked background frame, rejected samples,
// failures while making event frames, and the description a chunk names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/playback_fixture.h"

namespace mp4test {
namespace {

using ::testing::HasSubstr;

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A sample with no modifier boxes: a 16-bit byte count, then the text. Text longer than 65535
// bytes would get a truncated count.
Bytes TextSample(std::string_view text) { return Cat({U16(static_cast<uint16_t>(text.size())), Text(text)}); }

// Builds the track's tables directly instead of parsing a file, so a test can alter them. Build
// has to run before the first read, because it also sets the file and starts the tracks.
class TimedTextFramesTest : public PlaybackTest {
 protected:
  // Samples at 0 and 2 s, the last lasting until the file's end at 5 s.
  void Build(const std::vector<Bytes>& samples, uint32_t backgroundColor = 0) {
    Bytes file = Zeros(64);
    Mp4Track track;
    track.handlerType = FourCC("text");
    track.codecTag = FourCC("tx3g");
    track.timescale = 1000;
    track.widthOrChannels = 640;
    track.heightOrSampleRate = 480;
    track.sampleCount = static_cast<uint32_t>(samples.size());
    for (const Bytes& sample : samples) {
      // The chunk's offset is the file size before the sample is appended, so this must stay ahead
      // of Append. One chunk per sample lets a test give each sample its own description.
      track.chunks.push_back({file.size(), 1, 1});
      track.sampleSizes.push_back(static_cast<uint32_t>(sample.size()));
      // One run per sample: 2000 units at a timescale of 1000 make 2 s.
      track.timeToSample.push_back({1, 2000});
      Append(file, sample);
    }
    TimedTextDescription description;
    description.backgroundColor = backgroundColor;
    description.textBox = BoxRecord{0, 400, 640, 480};  // left, top, right, bottom: the box a background fills
    description.defaultStyle.fontSize = 18;
    description.defaultStyle.textColor = 0xFFFFFFFF;
    // The list takes a copy, and the same object is then changed into the second description. The
    // two differ only in justification and share the background colour.
    track.textDescriptions = {description};
    description.horizontalJustification = 1;  // bottom centre
    description.verticalJustification = -1;
    track.textDescriptions.push_back(description);
    SetFile(file);
    AddTrack(std::move(track));
    // In nanoseconds. It supplies the last event's stop in place of the sample's own 2 s.
    movie.duration = 5000000000;
    StartTracks();
  }
};

TEST_F(TimedTextFramesTest, EventsLastUntilTheNextSampleAndTheLastUntilTheFileEnds) {
  Build({TextSample("Hello"), TextSample("World"), TextSample("Again")});
  const std::vector<DeliveredFrame> frames = ReadAll();
  ASSERT_EQ(frames.size(), 3u);
  // The third sample starts at 4 s and would run to 6 s by its delta, but the file's duration ends
  // it at 5 s.
  const int64_t stops[] = {2000000000, 4000000000, 5000000000};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].start, static_cast<int64_t>(i) * 2000000000);
    EXPECT_EQ(frames[i].stop, stops[i]);
    EXPECT_EQ(frames[i].flags, FrameFlagStart | FrameFlagStop);
    EXPECT_FALSE(frames[i].sync);
  }
  EXPECT_THAT(AsText(frames[0].payload), HasSubstr("Hello"));
  EXPECT_THAT(AsText(frames[1].payload), HasSubstr("World"));
  EXPECT_EQ(allocator->LiveFrames(), 0);
}

TEST_F(TimedTextFramesTest, AVisibleBackgroundComesOutOfTheNextCallWithTheSameTimes) {
  // With this background colour each sample yields two frames, the text first and the drawn box
  // second. With Build's default of 0 it yields one.
  Build({TextSample("Hello"), TextSample("World")}, 0x80000000);
  const std::vector<DeliveredFrame> frames = ReadAll();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_THAT(AsText(frames[0].payload), HasSubstr("Hello"));
  // {\p1} switches ASS text into drawing mode, which tells a background frame from a text frame.
  EXPECT_THAT(AsText(frames[1].payload), HasSubstr("{\\p1}"));
  EXPECT_THAT(AsText(frames[2].payload), HasSubstr("World"));
  EXPECT_THAT(AsText(frames[3].payload), HasSubstr("{\\p1}"));
  for (size_t pair = 0; pair < 2; ++pair) {
    EXPECT_EQ(frames[2 * pair].start, frames[2 * pair + 1].start);
    EXPECT_EQ(frames[2 * pair].stop, frames[2 * pair + 1].stop);
    EXPECT_EQ(frames[2 * pair].flags, frames[2 * pair + 1].flags);
    EXPECT_FALSE(frames[2 * pair + 1].sync);
  }
}

TEST_F(TimedTextFramesTest, ASeekDropsAParkedBackground) {
  Build({TextSample("Hello"), TextSample("World")}, 0x80000000);
  DeliveredFrame frame;
  ASSERT_EQ(ReadOne(frame), S_OK);
  // The first read has delivered the text, and its background now waits for the next call.
  ASSERT_NE(pending, nullptr);
  Seek(0);
  EXPECT_EQ(pending, nullptr);
  // Had the parked frame survived the seek, this read would return the drawing instead of the
  // text.
  ASSERT_EQ(ReadOne(frame), S_OK);
  EXPECT_THAT(AsText(frame.payload), HasSubstr("Hello"));
  EXPECT_EQ(allocator->LiveFrames(), 1);  // the background parked again
}

TEST_F(TimedTextFramesTest, SamplesTheConverterRejectsAreSkipped) {
  // Between the two good samples stand one with an empty text and one of a single byte, too short
  // even for the 16-bit length.
  Build({TextSample("Hello"), U16(0), Bytes{7}, TextSample("Last")});
  const std::vector<DeliveredFrame> frames = ReadAll();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_THAT(AsText(frames[1].payload), HasSubstr("Last"));
  // Skipped samples still take up their time: three samples of 2 s come before this one.
  EXPECT_EQ(frames[1].start, 6000000000);
  EXPECT_EQ(frames[1].stop, 5000000000);  // the file ends at 5 s
}

TEST_F(TimedTextFramesTest, AFailedEventFrameDropsThatSampleButKeepsTheParkedBackground) {
  Build({TextSample("Hello"), TextSample("World")}, 0x80000000);
  // Allocations: the sample read, the background, then the main event.
  allocator->FailAllocation(3, E_OUTOFMEMORY);
  DeliveredFrame frame;
  // The background is made before the main event although it is delivered after it, so it is
  // already parked when the third allocation fails. The error is returned once; the next read
  // hands out that background, and reading then goes on with the second sample.
  EXPECT_EQ(ReadOne(frame), E_OUTOFMEMORY);
  ASSERT_EQ(ReadOne(frame), S_OK);
  EXPECT_THAT(AsText(frame.payload), HasSubstr("{\\p1}"));
  EXPECT_EQ(frame.start, 0);
  ASSERT_EQ(ReadOne(frame), S_OK);
  EXPECT_THAT(AsText(frame.payload), HasSubstr("World"));
}

TEST_F(TimedTextFramesTest, TheChunksDescriptionIndexChoosesTheDescription) {
  Build({TextSample("a"), TextSample("b"), TextSample("c"), TextSample("d")});
  // The indices change after Build has started the tracks, so the test relies on them being looked
  // up while frames are read.
  Mp4Track& track = movie.tracks[0];
  // Indices count from 1, so 2 picks the second description, shown by {\an2}. Both 0 and 3 fall
  // back to the first, shown by {\an7}, which the last chunk names with its untouched index 1.
  track.chunks[0].descriptionIndex = 2;
  track.chunks[1].descriptionIndex = 0;
  track.chunks[2].descriptionIndex = 3;  // beyond the list: the first
  const std::vector<DeliveredFrame> frames = ReadAll();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_THAT(AsText(frames[0].payload), HasSubstr("{\\an2}"));
  EXPECT_THAT(AsText(frames[1].payload), HasSubstr("{\\an7}"));
  EXPECT_THAT(AsText(frames[2].payload), HasSubstr("{\\an7}"));
  EXPECT_THAT(AsText(frames[3].payload), HasSubstr("{\\an7}"));
}

}  // namespace
}  // namespace mp4test
