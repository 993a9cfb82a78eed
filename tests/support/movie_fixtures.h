// Complete movie files described in a few lines, for tests that need a whole
// file: an "ftyp", a "moov" with its "mvhd" and one "trak" per TrackSpec
// ("tkhd", optional "edts"/"elst", "mdia" with "mdhd", "hdlr" and "minf" with
// a media header, "dinf"/"dref" and "stbl"), and an "mdat" holding every
// sample's payload at the offset that the chunk table gives.
//
//   using namespace mp4test;
//   TrackSpec video;
//   video.sampleEntries = {VideoSampleEntry("avc1", 320, 240, Box("avcC", Bytes{1, 2, 3}))};
//   video.samples = {Bytes(100, 0xAA), Bytes(50, 0xBB), Bytes(70, 0xCC)};
//   video.sampleDelta = 40;        // ms at the default timescale of 1000
//   video.samplesPerChunk = 2;     // chunks of samples {0, 1} and {2}
//   MovieSpec movie;
//   movie.tracks = {video};
//   MovieFile file = BuildMovieFile(movie);
//   // file.bytes is the file; file.sampleOffsets[0][2] where sample 2 lies.
//
// Every sample is listed in "stsz"; chunks of the tracks are interleaved in
// the mdat by chunk number (track 0's first chunk, track 1's first chunk, ...,
// track 0's second chunk, ...).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "box/mp4_track.h"
#include "tests/support/box_builder.h"

namespace mp4test {

// The packed ISO 639-2/T language of "mdhd" ("eng" gives 0x15C7).
uint16_t PackedLanguage(std::string_view letters);

struct EditEntry {
  uint32_t segmentDuration = 0;  // movie timescale units
  int32_t mediaTime = 0;         // media units; -1 for an empty edit
  uint32_t rate = 0x10000;       // 16.16
};

struct TrackSpec {
  std::string handler = "vide";       // hdlr handler_type
  std::string handlerName = "Handler";  // written with a terminating zero
  uint32_t timescale = 1000;          // mdhd
  uint16_t language = 0x15C7;         // mdhd, packed ("eng")
  // tkhd, in whole pixels (written as 16.16).
  uint16_t width = 0;
  uint16_t height = 0;
  int16_t translationX = 0;
  int16_t translationY = 0;
  uint32_t rotation = 0;              // 90, 180 or 270: the matrix turns the picture clockwise
  std::vector<EditEntry> edits;       // an "edts"/"elst" (version 0) when not empty
  std::vector<Bytes> sampleEntries;   // the complete entry boxes of "stsd"
  std::vector<Bytes> samples;         // payloads, one per sample
  uint32_t samplesPerChunk = 0;       // 0: every sample in one chunk
  std::vector<uint32_t> chunkDescriptions;  // "stsc" sample_description_index per chunk; 1 beyond
  uint32_t sampleDelta = 1;           // "stts": one run of this delta ...
  std::vector<TimeRun> timeToSample;  // ... unless runs are given here
  std::vector<TimeRun> compositionOffsets;         // a "ctts" when not empty
  std::optional<std::vector<uint32_t>> syncSamples;  // an "stss" (1-based numbers) when set
  bool largeOffsets = false;          // "co64" instead of "stco"
  Bytes moreSampleTable;              // further "stbl" children, appended
  Bytes moreTrack;                    // further "trak" children ("tref", ...), after "tkhd"
};

struct MovieSpec {
  uint32_t timescale = 1000;  // mvhd
  uint32_t duration = 0;      // mvhd, movie units
  std::vector<TrackSpec> tracks;
  Bytes moreMovie;            // further "moov" children ("udta", "rmra", ...), appended
  bool movieFirst = true;     // ftyp, moov, mdat; false: ftyp, mdat, moov
};

struct MovieFile {
  Bytes bytes;
  uint64_t movieOffset = 0;  // where the "moov" box starts
  uint64_t movieSize = 0;    // its size, header included
  std::vector<std::vector<uint64_t>> sampleOffsets;  // [track][sample], from the start of the file
};

MovieFile BuildMovieFile(const MovieSpec& movie);

// The pieces, for tests that assemble files by hand.
Bytes FileTypeBox();  // "ftyp" isom, 24 bytes
Bytes MovieHeaderBox(uint32_t timescale, uint32_t duration);
// A sample entry: 6 reserved bytes, data_reference_index 1, then `body`.
Bytes SampleEntryBox(std::string_view type, const Bytes& body);
// A "mett" entry as phone cameras write it: the mime format follows the box
// header at once, without the reserved bytes, so that the data_reference_index
// reads as 24948 (the "at" of "application/").
Bytes PhoneMetadataEntry();
// The "sinf" of an encrypted entry ("encv", "enca"): the original format, the
// scheme type (version 1.0) and an empty scheme information box.
Bytes ProtectionSchemeBox(std::string_view originalFormat, std::string_view scheme);
// An ISO visual sample entry (78 bytes of fields), then `children`.
Bytes VideoSampleEntry(std::string_view type, uint16_t width, uint16_t height, const Bytes& children = {});
// A version 0 sound sample entry, rate in whole Hz, then `children`.
Bytes SoundSampleEntry(std::string_view type, uint16_t channels, uint16_t sampleSize, uint16_t rate,
                       const Bytes& children = {});
// A "text" entry in QuickTime's own text description layout: display flags,
// justification, background colour (3 x 16 bits), text box, 8 reserved
// bytes, font number, font face, a reserved byte and 16 bits, text colour
// (3 x 16 bits), then the font name as a Pascal string.
Bytes QuickTimeTextEntry(std::string_view fontName, const Bytes& children = {});

}  // namespace mp4test
