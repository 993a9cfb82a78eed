// Timed-text and VobSub tracks of real files made by other tools, read
// through the subtitle functions. The box tree is walked here only far enough
// to reach each track's sample description and samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "subtitle/timed_text_convert.h"
#include "subtitle/timed_text_setup.h"
#include "subtitle/vobsub.h"
#include "tests/subtitle/subtitle_fixture.h"
#include "tests/support/media_files.h"

namespace mp4test {
namespace {

// What the walk below collects from one "trak", as stored: the display sizes are 16.16 fixed
// point, and chunk numbers in the runs count from 1.
struct MediaTrack {
  uint32_t handler = 0;
  uint32_t displayWidth = 0;
  uint32_t displayHeight = 0;
  uint64_t stsdEntries = 0;  // the first entry, after the full-box header and count
  uint32_t stsdCount = 0;
  std::vector<uint64_t> chunkOffsets;
  std::vector<ChunkRun> runs;
  std::vector<uint32_t> sizes;
};

uint32_t ReadU32(ByteCursor& cursor) {
  uint32_t value = 0;
  cursor.ReadBE32(value);
  return value;
}

// Expects the payload of an "stbl". After walk.Next the cursor stands at the box's payload, and
// the branches read on from there in file order, so the reads cannot be rearranged.
void ReadSampleTable(ByteCursor& cursor, const BoxSpan& payload, MediaTrack& track) {
  BoxWalk walk(cursor, payload);
  BoxHeader box;
  while (walk.Next(box)) {
    cursor.Skip(4);  // version and flags of every table
    if (box.type == FourCC("stsd")) {
      track.stsdCount = ReadU32(cursor);
      // Only the place of the entries is noted here; ReadDescriptions seeks back to it later and
      // lets the subtitle code parse them.
      track.stsdEntries = cursor.Position();
    } else if (box.type == FourCC("stco")) {
      for (uint32_t n = ReadU32(cursor); n > 0; --n) track.chunkOffsets.push_back(ReadU32(cursor));
    } else if (box.type == FourCC("stsc")) {
      for (uint32_t n = ReadU32(cursor); n > 0; --n) {
        ChunkRun run;
        run.firstChunk = ReadU32(cursor);
        run.samplesPerChunk = ReadU32(cursor);
        run.descriptionIndex = ReadU32(cursor);
        track.runs.push_back(run);
      }
    } else if (box.type == FourCC("stsz")) {
      const uint32_t constant = ReadU32(cursor);
      const uint32_t count = ReadU32(cursor);
      // A nonzero constant size holds for the whole track and no list of sizes follows it, so
      // reading one per sample would run past the box.
      for (uint32_t i = 0; i < count; ++i) track.sizes.push_back(constant ? constant : ReadU32(cursor));
    } else if (box.type == FourCC("stz2")) {
      // The field size is the low byte of this word, below 24 reserved bits.
      const uint32_t fieldSize = ReadU32(cursor) & 0xFF;
      // Sizes of 4 or 8 bits are not handled: the assertion records a failure and leaves this
      // function, and the track keeps no sizes from the box.
      ASSERT_EQ(fieldSize, 16u);
      for (uint32_t n = ReadU32(cursor); n > 0; --n) {
        uint32_t size = 0;
        cursor.ReadBE16(size);
        track.sizes.push_back(size);
      }
    }
  }
}

// Walks moov/trak/{tkhd, mdia/{hdlr, minf/stbl}} of the whole file.
std::vector<MediaTrack> ReadMediaTracks(OpenContext& parser, uint64_t fileSize) {
  // One cursor serves all the nested walks. An inner walk leaves it somewhere inside its parent,
  // and the outer walk goes on from the end of its own box.
  ByteCursor& cursor = parser.cursor;
  std::vector<MediaTrack> tracks;
  BoxWalk top(cursor, BoxSpan{0, fileSize});
  BoxHeader moov;
  while (top.NextOfType(FourCC("moov"), moov)) {
    BoxWalk movie(cursor, top.Child());
    BoxHeader trak;
    while (movie.NextOfType(FourCC("trak"), trak)) {
      MediaTrack track;
      BoxWalk trackWalk(cursor, movie.Child());
      BoxHeader child;
      while (trackWalk.Next(child)) {
        if (child.type == FourCC("tkhd")) {
          const int version = cursor.ReadU8();
          // From behind the version byte to the width: 3 bytes of flags, 20 of times, track id and
          // duration, 8 reserved, 8 of layer, group and volume, and 36 of matrix make 75. Version
          // 1 widens two times and the duration to 64 bits, 12 bytes more.
          cursor.Skip(version == 1 ? 87 : 75);
          track.displayWidth = ReadU32(cursor);
          track.displayHeight = ReadU32(cursor);
        }
        if (child.type != FourCC("mdia")) continue;
        BoxWalk media(cursor, trackWalk.Child());
        BoxHeader part;
        while (media.Next(part)) {
          if (part.type == FourCC("hdlr")) {
            // Version and flags, then a 4-byte field, come before the handler type.
            cursor.Skip(8);
            track.handler = ReadU32(cursor);
          }
          uint64_t stblSize = 0;
          // FindChildBox leaves the cursor at the payload of the box it found, which is why the
          // span can start at the cursor's position.
          if (part.type == FourCC("minf") && FindChildBox(cursor, media.Child(), FourCC("stbl"), stblSize))
            ReadSampleTable(cursor, BoxSpan::Of(cursor.Position(), stblSize), track);
        }
      }
      // A track is kept even when some of its boxes were absent; the fields concerned then stay 0
      // or empty.
      tracks.push_back(std::move(track));
    }
  }
  return tracks;
}

struct SamplePlace {
  uint64_t position;
  uint32_t size;
};

// Turns the chunk tables into one place per sample. A run holds until a later run's first chunk:
// with runs of 3 samples from chunk 1 and 1 sample from chunk 3, four chunks hold 3, 3, 1 and 1.
std::vector<SamplePlace> SamplePlaces(const MediaTrack& track) {
  std::vector<SamplePlace> places;
  size_t sample = 0;
  for (uint32_t chunk = 1; chunk <= track.chunkOffsets.size(); ++chunk) {
    uint32_t perChunk = 0;
    // The last run that starts at or before the chunk wins, which relies on runs in ascending
    // order. A chunk before the first run gets no samples.
    for (const ChunkRun& run : track.runs)
      if (run.firstChunk <= chunk) perChunk = run.samplesPerChunk;
    uint64_t position = track.chunkOffsets[chunk - 1];
    // The sample index runs on across chunks, and the size table bounds it when the runs promise
    // more samples than there are sizes.
    for (uint32_t i = 0; i < perChunk && sample < track.sizes.size(); ++i, ++sample) {
      places.push_back(SamplePlace{position, track.sizes[sample]});
      position += track.sizes[sample];
    }
  }
  return places;
}

// The pointer refers into `tracks`, so it is good only while that vector lives unchanged. Null
// when no track has the handler.
const MediaTrack* FirstTrack(const std::vector<MediaTrack>& tracks, uint32_t handler) {
  for (const MediaTrack& track : tracks)
    if (track.handler == handler) return &track;
  return nullptr;
}

// One media file with its parser and the tracks found in it. The members are built in order: the
// fixture takes a copy of the bytes, and the constructor body can then walk them through the
// fixture's parser.
class MediaFile {
 public:
  explicit MediaFile(const std::string& path) : bytes_(ReadWholeFile(path)), fixture_(bytes_) {
    tracks_ = ReadMediaTracks(fixture_.parser, bytes_.size());
  }
  OpenContext& Parser() { return fixture_.parser; }
  const std::vector<MediaTrack>& Tracks() const { return tracks_; }

  // Reads the sample descriptions of `track` into `record`.
  TrackOutcome ReadDescriptions(const MediaTrack& track, Mp4Track& record) {
    TrackScratch scratch;
    // The walk above does not read the track's "dref", so the list of data references is filled in
    // by hand for the entries to refer to.
    scratch.dataReferences = {1};
    record.handlerType = track.handler;
    // The walk and earlier conversions leave the cursor elsewhere, while the entries are read from
    // where it stands.
    Parser().cursor.Seek(track.stsdEntries);
    return ReadTimedTextEntries(Parser(), record, scratch, track.stsdCount);
  }

  // The first track of `handler` with its descriptions read into `record`;
  // null, with a failure, when there is none or its entries are not kept.
  const MediaTrack* ReadTextTrack(uint32_t handler, Mp4Track& record) {
    const MediaTrack* track = FirstTrack(tracks_, handler);
    if (!track) {
      ADD_FAILURE() << "no track of that handler";
      return nullptr;
    }
    // An empty list counts as a failure too, so callers may use the first description without
    // asking.
    if (ReadDescriptions(*track, record) != TrackOutcome::Kept || record.textDescriptions.empty()) {
      ADD_FAILURE() << "descriptions not kept";
      return nullptr;
    }
    return track;
  }

  // A rejected sample adds nothing to `main`, so main[i] is the i-th converted sample and not the
  // track's i-th sample.
  struct Events {
    std::vector<std::string> main;
    size_t backgrounds = 0;
    size_t rejected = 0;
  };
  // Converts the samples in track order with the one description given; the description index of
  // the chunk runs is not consulted.
  Events ConvertAll(const MediaTrack& track, const TimedTextDescription& description) {
    Events events;
    for (const SamplePlace& place : SamplePlaces(track)) {
      SharedBytesRef mainEvent;
      SharedBytesRef backgroundEvent;
      const EventPlacement placement{2000, 640, 480, 0, 0};
      if (!ConvertTimedTextSample(Parser().cursor, description, placement, place.position, place.size, mainEvent,
                                  backgroundEvent)) {
        ++events.rejected;
        continue;
      }
      events.main.push_back(AsString(mainEvent));
      // The background event stays null when the sample has none, so it is counted apart from the
      // text event.
      if (backgroundEvent.Get()) ++events.backgrounds;
    }
    return events;
  }

 private:
  Bytes bytes_;
  ParserOverBytes fixture_;
  std::vector<MediaTrack> tracks_;
};

bool AnyContains(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST(SubtitleMedia, GpacTimedTextWithStyles) {
  REQUIRE_MEDIA_FILE(path, "tx3g_styl__hdlr_text__stz2_field16__gpac_made.mp4");
  MediaFile file(path);
  Mp4Track record;
  const MediaTrack* text = file.ReadTextTrack(FourCC("text"), record);
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(record.textDescriptions.size(), 1u);
  const TimedTextDescription& description = record.textDescriptions[0];
  EXPECT_EQ(description.horizontalJustification, 1);
  EXPECT_EQ(description.verticalJustification, -1);
  EXPECT_EQ(description.textBox.right, 400);
  EXPECT_EQ(description.textBox.bottom, 60);
  ASSERT_EQ(description.fonts.size(), 1u);
  EXPECT_EQ(description.fonts[0].name, "Times New Roman");  // stored as "Serif"

  // The 11 samples split into 5 converted and 6 rejected, which accounts for the whole track.
  const MediaFile::Events events = file.ConvertAll(*text, description);
  EXPECT_EQ(text->sizes.size(), 11u);
  EXPECT_EQ(events.main.size(), 5u);
  EXPECT_EQ(events.rejected, 6u);  // the empty gap samples
  EXPECT_EQ(events.backgrounds, 0u);
  // The opening shared by the five events, built from the description. The margins 242 and 422
  // match 640 - 400 + 2 and 480 - 60 + 2: the frame size passed by ConvertAll against the text
  // box's right and bottom edges.
  const std::string head =
      "0,0,Text,,2,242,2,422,,{\\clip(0,0,400,60)}{\\an2}{\\fnTimes New Roman}{\\1cffffff\\1a00}{\\2cffffff\\2a00}"
      "{\\fs18}{\\b0\\i0\\u0}";
  EXPECT_EQ(events.main[0], head + "Line one plain");
  // A styled run is preceded by its own overrides and followed by the default style again, even at
  // the end of the text, so the line ends in overrides with no text behind them.
  EXPECT_EQ(events.main[1], head +
                                "{\\1cffffff\\1a00}{\\fs18}{\\b0\\i1\\u0}Italic line{\\1cffffff\\1a00}{\\fs18}"
                                "{\\b0\\i0\\u0}");
  EXPECT_EQ(events.main[2], head + "Acc\xC3\xA9nts: caf\xC3\xA9 na\xC3\xAFve\nsecond line");
  EXPECT_EQ(events.main[3], head +
                                "{\\1cffffff\\1a00}{\\fs18}{\\b1\\i0\\u0}Bold{\\1cffffff\\1a00}{\\fs18}"
                                "{\\b0\\i0\\u0} and {\\1cffffff\\1a00}{\\fs18}{\\b0\\i0\\u1}underline"
                                "{\\1cffffff\\1a00}{\\fs18}{\\b0\\i0\\u0}");
}

TEST(SubtitleMedia, HandBrakeSubtitlesWithBackground) {
  REQUIRE_MEDIA_FILE(path, "tx3g_styl__hdlr_sbtl__sample_MP4.mp4");
  MediaFile file(path);
  Mp4Track record;
  const MediaTrack* text = file.ReadTextTrack(FourCC("sbtl"), record);
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(record.textDescriptions.size(), 1u);
  const TimedTextDescription& description = record.textDescriptions[0];
  // The alpha is the top byte of the colour, so 0xFF is an opaque background.
  EXPECT_EQ(description.backgroundColor >> 24, 0xFFu);
  EXPECT_EQ(description.defaultStyle.fontSize, 36u);
  ASSERT_EQ(description.fonts.size(), 1u);
  EXPECT_EQ(description.fonts[0].name, "Arial");

  const MediaFile::Events events = file.ConvertAll(*text, description);
  EXPECT_EQ(events.main.size(), 808u);
  // As many backgrounds as texts: with this opaque background, every converted sample gets its
  // fill.
  EXPECT_EQ(events.backgrounds, 808u);
  EXPECT_EQ(events.rejected, 831u);
  EXPECT_TRUE(AnyContains(events.main, "(Alan) 'Chapter one. Sorrow."));
  EXPECT_TRUE(AnyContains(events.main, "'There were many who\nconsidered Atticus"));
}

TEST(SubtitleMedia, PodcastChapterTextTracks) {
  REQUIRE_MEDIA_FILE(path, "tx3g_href__two_text_tracks_chap_tref_jpeg__test-pod.m4a");
  MediaFile file(path);
  std::vector<MediaFile::Events> tracks;
  for (const MediaTrack& track : file.Tracks()) {
    // Loops over the tracks itself, because ReadTextTrack would give only the first of the two
    // text tracks.
    if (track.handler != FourCC("text")) continue;
    Mp4Track record;
    ASSERT_EQ(file.ReadDescriptions(track, record), TrackOutcome::Kept);
    ASSERT_EQ(record.textDescriptions.size(), 1u);
    tracks.push_back(file.ConvertAll(track, record.textDescriptions[0]));
  }
  ASSERT_EQ(tracks.size(), 2u);
  // Font 0 of the style is "Serif" in the table; the first track has an
  // opaque white background but no text box, so nothing is filled; the second
  // has a transparent background and an "href" box.
  ASSERT_EQ(tracks[0].main.size(), 1u);
  EXPECT_NE(tracks[0].main[0].find("{\\an7}{\\fnTimes New Roman}{\\1c000000\\1a00}"), std::string::npos);
  // The expected text is 31 characters long. Comparing the tail leaves the overrides before it to
  // the check above.
  EXPECT_EQ(tracks[0].main[0].substr(tracks[0].main[0].size() - 31), "chapter with url to example.com");
  EXPECT_EQ(tracks[0].backgrounds, 0u);
  ASSERT_EQ(tracks[1].main.size(), 1u);
  // A line feed, four tabs and the 11 characters of the name make 16.
  EXPECT_EQ(tracks[1].main[0].substr(tracks[1].main[0].size() - 16), "\n\t\t\t\texample.com");
  EXPECT_EQ(tracks[1].backgrounds, 0u);
}

TEST(SubtitleMedia, MuxedSrtTrack) {
  REQUIRE_MEDIA_FILE(path, "tx3g_hdlr_text__mp4v_aac__sample_MP4_SRT.mp4");
  MediaFile file(path);
  Mp4Track record;
  const MediaTrack* text = file.ReadTextTrack(FourCC("text"), record);
  ASSERT_NE(text, nullptr);
  const MediaFile::Events events = file.ConvertAll(*text, record.textDescriptions[0]);
  ASSERT_EQ(events.main.size(), 2u);
  EXPECT_EQ(events.main[0].substr(events.main[0].size() - 6), "Line 1");
  EXPECT_EQ(events.main[1].substr(events.main[1].size() - 6), "Line 2");
}

// The handler alone does not make a track timed text: this one has the "text" handler and two
// entries, yet ReadTimedTextEntries drops it.
TEST(SubtitleMedia, QuickTimeTextEntriesAreNotTimedText) {
  REQUIRE_MEDIA_FILE(path, "qt_text_track_styl_ftab__2_text_stsd__agsm__rtp_hint__sample-gsm-8000.mov");
  MediaFile file(path);
  const MediaTrack* text = FirstTrack(file.Tracks(), FourCC("text"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->stsdCount, 2u);
  Mp4Track record;
  EXPECT_EQ(file.ReadDescriptions(*text, record), TrackOutcome::Dropped);
}

// Each of red, green and blue as ffprobe reports the palette of this file.
const char* const kFfprobePalette[16] = {"000000", "0000fb", "00fe00", "fc0000", "fefe00", "fd00fe",
                                         "00fefc", "fefefe", "7f7f00", "7e80fc", "7f007f", "7efe7e",
                                         "00807d", "fd807e", "545454", "a9a9a9"};

TEST(SubtitleMedia, VobSubPaletteMatchesFfprobe) {
  REQUIRE_MEDIA_FILE(path, "vobsub_mp4s_esds_oti_E0__hdlr_subp__sample_with_vobsub.mp4");
  MediaFile file(path);
  const MediaTrack* subpicture = FirstTrack(file.Tracks(), FourCC("subp"));
  ASSERT_NE(subpicture, nullptr);
  Mp4Track record;
  // The record is filled by hand with the handler, codec tag and display size, because this test
  // calls the entry reader directly instead of parsing the movie.
  record.handlerType = FourCC("subp");
  record.codecTag = FourCC("mp4s");
  record.displayWidth = subpicture->displayWidth;
  record.displayHeight = subpicture->displayHeight;
  ByteCursor& cursor = file.Parser().cursor;
  cursor.Seek(subpicture->stsdEntries);
  BoxHeader entry;
  ASSERT_TRUE(ReadBoxHeader(cursor, entry));
  // The span covers the entry from its own header to its end; the header is read first only to
  // learn that end.
  const BoxSpan entrySpan{subpicture->stsdEntries, PayloadSpan(cursor, entry).end};
  // Past the 8-byte box header, 6 reserved bytes and the 2-byte data reference index, to the
  // entry's first child box.
  cursor.Seek(subpicture->stsdEntries + 16);
  // Must come before BuildVobSubHeader: it reads the entry into the record and changes the tag
  // from "mp4s" to "vobs".
  ASSERT_EQ(ReadSubtitleEntry(file.Parser(), record, entrySpan), TrackOutcome::Kept);
  EXPECT_EQ(record.codecTag, FourCC("vobs"));
  ASSERT_EQ(BuildVobSubHeader(file.Parser(), record), TrackOutcome::Kept);

  const std::string header = AsString(record.codecPrivate);
  // Searching backwards from position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(header.rfind("size: 1280x720\n", 0), 0u);
  const size_t start = header.find("palette: ");
  ASSERT_NE(start, std::string::npos);
  // Our integer conversion may differ from ffmpeg's by rounding, not by more.
  for (int k = 0; k < 16; ++k) {
    // The label is 9 characters long, and entries are 8 apart: six hex digits and a two-character
    // separator. Entry 2 thus starts 9 + 16 = 25 characters after `start`.
    const std::string ours = header.substr(start + 9 + 8 * k, 6);
    for (int c = 0; c < 3; ++c) {
      const long mine = std::stol(ours.substr(2 * c, 2), nullptr, 16);
      const long theirs = std::stol(std::string(kFfprobePalette[k]).substr(2 * c, 2), nullptr, 16);
      // For the blue of entry 1, fb or 251, values from 247 to 255 pass.
      EXPECT_LE(std::abs(mine - theirs), 4) << "entry " << k << ": " << ours << " vs " << kFfprobePalette[k];
    }
  }
}

}  // namespace
}  // namespace mp4test
