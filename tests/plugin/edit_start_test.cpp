// Where a track's first frame lands for each shape of edit list, in the
// nanoseconds a host receives, with the extensions on and off alike.
#include <gtest/gtest.h>

#include "tests/plugin/parser_fixture.h"
#include "tests/support/movie_fixtures.h"

namespace mp4test {
namespace {

struct EditShape {
  const char* name;
  std::vector<EditEntry> edits;  // movie timescale 1000, media timescale 12800
  int64_t firstStart;            // ns
};

using EditStartTest = ParserTest;

TEST_F(EditStartTest, TheFirstFrameStartsWhereTheEditsPutIt) {
  // Every sample is shown 1024 units (80 ms) after it is decoded, as B-frames make it.
  const EditShape shapes[] = {
      {"no edit list", {}, 80000000},
      {"one edit into the media", {{2000, 1024}}, 0},
      {"one empty edit", {{500, -1}}, 80000000},
      {"empty edit, then the media from its composition offset", {{500, -1}, {2000, 1024}}, 500000000},
      {"empty edit, then the media from 0", {{500, -1}, {2000, 0}}, 580000000},
      {"empty edit at rate one half", {{500, -1, 0x8000}, {2000, 1024}}, 80000000},
      {"empty edit, then another empty edit", {{500, -1}, {2000, -1}}, 580000000},
      {"empty edit shorter than the media offset", {{40, -1}, {2000, 1024}}, 40000000},
      {"three edits", {{500, -1}, {1000, 1024}, {1000, 2048}}, 80000000},
  };
  for (bool extensions : {false, true}) {
    for (const EditShape& shape : shapes) {
      SCOPED_TRACE(std::string(shape.name) + (extensions ? ", extensions on" : ", extensions off"));
      TrackSpec video;
      video.timescale = 12800;
      video.sampleDelta = 512;
      video.edits = shape.edits;
      video.compositionOffsets = {{3, 1024}};
      video.sampleEntries = {VideoSampleEntry("avc1", 64, 48, Box("avcC", Bytes{1, 0x42, 0, 0x1E, 0xFF}))};
      video.samples = {Bytes(10, 1), Bytes(12, 2), Bytes(14, 3)};
      MovieSpec movie;
      movie.tracks = {video};
      StartOver();
      ASSERT_EQ(SetExtensions(extensions), S_OK);
      ASSERT_EQ(Open(BuildMovieFile(movie).bytes), S_OK);
      const std::vector<DeliveredFrame> frames = ReadAll();
      ASSERT_EQ(frames.size(), 3u);
      EXPECT_EQ(frames[0].start, shape.firstStart);
      EXPECT_EQ(frames[1].start, shape.firstStart + 40000000);
    }
  }
}

}  // namespace
}  // namespace mp4test
