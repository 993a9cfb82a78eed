// The messages that tell a person why a file or a track does not play. They
// come only with the extensions on; with them off Open says exactly what it
// always said.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/plugin/parser_fixture.h"
#include "tests/support/movie_fixtures.h"

namespace mp4test {
namespace {

using Messages = std::vector<std::string>;

// Expected with the extensions on and off alike, when the media data comes first and seeks are to
// be avoided.
const char kNeedsSeeking[] = "MP4: This MP4 file requires a seekable source.";
const char kNoTracks[] = "MP4: no supported tracks found.";
// Expected only with the extensions on; with them off the same files fail with E_FAIL and no
// message at all.
const char kNoMovie[] = "MP4: no movie box found; the file may be incomplete";

TrackSpec Video(const Bytes& entry) {
  TrackSpec video;
  video.sampleEntries = {entry};
  video.samples = {Bytes(10, 1), Bytes(12, 2)};
  return video;
}

// The 400 bytes make 100 frames with the two-channel, 16-bit entry of PlainAudio, at 4 bytes a
// frame.
TrackSpec Audio(const Bytes& entry) {
  TrackSpec audio;
  audio.handler = "soun";
  audio.sampleEntries = {entry};
  audio.samples = {Bytes(400, 3)};
  return audio;
}

const Bytes kAvcConfig = Box("avcC", Bytes{1, 0x42, 0, 0x1E, 0xFF});

Bytes PlainVideo() { return VideoSampleEntry("avc1", 64, 48, kAvcConfig); }
Bytes PlainAudio() { return SoundSampleEntry("sowt", 2, 16, 8000); }

// The order of `tracks` matters: the expected messages number tracks from 1 by their place here,
// counting those that are dropped.
Bytes FileOf(std::vector<TrackSpec> tracks) {
  MovieSpec movie;
  movie.tracks = std::move(tracks);
  return BuildMovieFile(movie).bytes;
}

// One file with its expected outcome. The result and the number of kept tracks hold for both
// settings, so the extensions may change only the messages.
struct MessageCase {
  const char* name;
  Bytes file;
  bool avoidSeeks;
  HRESULT result;
  size_t tracks;     // kept, either way
  Messages withOn;   // the extensions on
  Messages withOff;  // the strict messages
};

using ActionableMessagesTest = ParserTest;

TEST_F(ActionableMessagesTest, OnlyTheExtensionsSayWhatAPersonCanActOn) {
  const std::string oddType("ms\0\x11", 4);  // a WAVE format tag no reader knows
  const MessageCase cases[] = {
      {"media data without a movie", Cat({FileTypeBox(), Box("mdat", Zeros(100))}), false, E_FAIL, 0, {kNoMovie}, {}},
      {"nothing after the file type", FileTypeBox(), false, E_FAIL, 0, {kNoMovie}, {}},
      {"media data first without seeks", Cat({FileTypeBox(), Box("mdat", Zeros(100))}), true, E_FAIL, 0,
       {kNeedsSeeking}, {kNeedsSeeking}},
      {"an ftyp too small", Cat({Box("ftyp", Zeros(4)), Box("mdat", Zeros(10))}), false, E_FAIL, 0,
       {"MP4: ftyp box is too small."}, {"MP4: ftyp box is too small."}},
      {"encrypted video beside audio",
       FileOf({Video(VideoSampleEntry("encv", 64, 48, Cat({kAvcConfig, ProtectionSchemeBox("avc1", "cenc")}))),
               Audio(PlainAudio())}),
       false, S_OK, 1, {"MP4: track 1 is encrypted (cenc); it cannot be played without its key"}, {}},
      {"encrypted audio beside video",
       FileOf({Video(PlainVideo()),
               Audio(SoundSampleEntry("enca", 2, 16, 8000, ProtectionSchemeBox("mp4a", "cbcs")))}),
       false, S_OK, 1, {"MP4: track 2 is encrypted (cbcs); it cannot be played without its key"}, {}},
      {"encrypted without a scheme box", FileOf({Video(VideoSampleEntry("encv", 64, 48, kAvcConfig)), Audio(PlainAudio())}),
       false, S_OK, 1, {"MP4: track 1 is encrypted; it cannot be played without its key"}, {}},
      {"every track encrypted",
       FileOf({Video(VideoSampleEntry("encv", 64, 48, ProtectionSchemeBox("avc1", "cens"))),
               Audio(SoundSampleEntry("enca", 2, 16, 8000, ProtectionSchemeBox("mp4a", "cenc")))}),
       false, E_FAIL, 0,
       {"MP4: track 1 is encrypted (cens); it cannot be played without its key",
        "MP4: track 2 is encrypted (cenc); it cannot be played without its key", kNoTracks},
       {kNoTracks}},
      {"entries no reader knows",
       FileOf({Video(VideoSampleEntry("xyzw", 64, 48)), Audio(SoundSampleEntry(oddType, 1, 16, 8000)),
               Video(PlainVideo())}),
       false, S_OK, 1,
       {"MP4: track 1: 'xyzw' is not supported; skipped", "MP4: track 2: 'ms?\?' is not supported; skipped"}, {}},
      {"a playable file", FileOf({Video(PlainVideo()), Audio(PlainAudio())}), false, S_OK, 2, {}, {}},
  };
  for (const MessageCase& c : cases) {
    for (const bool extensions : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (extensions ? ", extensions on" : ", extensions off"));
      // One fixture serves all the cases, so each run starts afresh, and both settings are made
      // before Open, which is what they are to affect.
      StartOver();
      ASSERT_EQ(SetExtensions(extensions), S_OK);
      ASSERT_EQ(SetAvoidSeeks(c.avoidSeeks), S_OK);
      EXPECT_EQ(Open(c.file), c.result);
      // Dropped tracks do not count: of the three tracks in "entries no reader knows" only the
      // last is kept, so 1 is expected.
      EXPECT_EQ(OpenedMovie().tracks.Count(), c.tracks);
      // Inside the test, Messages() calls the fixture's method, which hides the alias above; it
      // does not build an empty vector. The whole lists are compared, so an extra, missing or
      // reordered message fails.
      EXPECT_EQ(Messages(), extensions ? c.withOn : c.withOff);
    }
  }
}

}  // namespace
}  // namespace mp4test
