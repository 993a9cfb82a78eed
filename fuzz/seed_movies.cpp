/*
 * Builds a fixed set of small movies in memory and hands them out as named byte strings, with
 * hardly any real codec data in them. Bytes are put together from the inside out: sample entry and
 * payloads go into a TrackSpec, tracks into a MovieSpec, and the fixtures' BuildMovieFile lays out
 * the file. What that builder is not asked for, the reference movie, the redirects and the movie
 * fragments, is assembled box by box here. No state is shared between the builders, so they can
 * run in any order, but counts and lengths written as plain numbers must be kept in step with the
 * data beside them by hand.
 */
#include "fuzz/seed_movies.h"

#include <cstring>

#include "fuzz/compressed_movie_input.h"
#include "tests/support/movie_fixtures.h"

namespace ostrel_fuzz {
namespace {

using namespace mp4test;

// Distinct payloads, so that a frame read from the wrong place differs.
std::vector<Bytes> Payloads(size_t count, size_t size, uint8_t seed) {
  std::vector<Bytes> samples;
  // Both length and fill byte change with the index: for size 90 the lengths run 90 to 96 and then
  // start again at 90. The fill byte wraps at 256, so payloads stay distinct by content for up to
  // 256 samples.
  for (size_t i = 0; i < count; ++i) samples.push_back(Bytes(size + i % 7, static_cast<uint8_t>(seed + i)));
  return samples;
}

// A descriptor with its length always in the four-byte form.
Bytes Descriptor(uint8_t tag, const Bytes& body) {
  // Seven bits go in each length byte, and the top bit says that another follows. A body of 200
  // bytes gives 0x80 0x80 0x81 0x48, since 200 is 1 * 128 + 72. Lengths of 2^28 and more do not
  // fit and would lose their high bits.
  const uint32_t n = static_cast<uint32_t>(body.size());
  return Cat({U8(tag), U8(0x80 | (n >> 21 & 0x7F)), U8(0x80 | (n >> 14 & 0x7F)), U8(0x80 | (n >> 7 & 0x7F)),
              U8(n & 0x7F), body});
}

Bytes Esds(uint8_t objectType, uint8_t streamType, const Bytes& specificInfo) {
  // The stream type takes the upper six bits of its byte and the lowest bit is set, so 5 becomes
  // 0x15 and 0x38 becomes 0xE1. A stream type above 0x3F would lose its high bits in the cast.
  Bytes config = Cat({U8(objectType), U8(static_cast<uint8_t>(streamType << 2 | 1)), U24(0), U32(128000), U32(96000)});
  // Descriptor 5 lies inside descriptor 4, so it must be appended before the config is wrapped and
  // its length taken. Empty info leaves the descriptor out altogether instead of writing one of
  // length zero.
  if (!specificInfo.empty()) Append(config, Descriptor(5, specificInfo));
  return FullBox("esds", 0, 0, Descriptor(3, Cat({U16(1), U8(0), Descriptor(4, config), Descriptor(6, U8(2))})));
}

// A QuickTime version 1 sound entry with its four packet fields.
Bytes SoundEntryV1(std::string_view type, uint16_t channels, uint16_t bits, uint16_t rate, uint32_t samplesPerPacket,
                   uint32_t bytesPerPacket, uint32_t bytesPerFrame, const Bytes& children = {}) {
  // The rate is stored as 16.16 fixed point, 44100 as 0xAC440000. It is widened to unsigned before
  // the shift, because a uint16_t would be promoted to a signed int and overflow there. Child
  // boxes must come after the four packet fields.
  return SampleEntryBox(type, Cat({U16(1), Zeros(6), U16(channels), U16(bits), U32(0), U32(uint32_t{rate} << 16),
                                   U32(samplesPerPacket), U32(bytesPerPacket), U32(bytesPerFrame), U32(2), children}));
}

// A version 2 sound entry: the fixed placeholders, then the exact rate and channels.
Bytes SoundEntryV2(std::string_view type, double rate, uint32_t channels, uint32_t bits, uint32_t flags) {
  uint64_t rateBits;
  // The field holds the bit pattern of the double, not its integer value: 96000.0 is written as
  // 0x40F7700000000000. The copy through memcpy gets these bits without breaking the aliasing
  // rules.
  std::memcpy(&rateBits, &rate, sizeof rateBits);
  // Bytes per frame are derived from the exact channels and bits near the end, not from the
  // placeholders: 2 channels of 24 bits give 6.
  return SampleEntryBox(type, Cat({U16(2), Zeros(6), U16(3), U16(16), U16(0xFFFE), U16(0), U32(0x10000), U32(72),
                                   U64(rateBits), U32(channels), U32(0x7F000000), U32(bits), U32(flags),
                                   U32(channels * bits / 8), U32(1)}));
}

TrackSpec Track(std::string_view handler, Bytes entry, std::vector<Bytes> samples, uint32_t timescale,
                uint32_t delta) {
  TrackSpec track;
  track.handler = std::string(handler);
  // Starts with a single description; a caller that wants more pushes them onto sampleEntries
  // afterwards and says through chunkDescriptions which chunk uses which.
  track.sampleEntries = {std::move(entry)};
  track.samples = std::move(samples);
  track.timescale = timescale;
  track.sampleDelta = delta;
  // Twelve samples therefore make three chunks. CameraVideo relies on this number for its list of
  // chunk descriptions, while Pcm and the QDM2 track replace it.
  track.samplesPerChunk = 4;
  // This is the size of the track, not of the sample entry, which may state another one, as the
  // 720x480 entry in VideoCodecs does. Tracks with other handlers keep the defaults of TrackSpec
  // unless the caller sets a size.
  if (handler == "vide") {
    track.width = 320;
    track.height = 240;
  }
  return track;
}

TrackSpec Video(Bytes entry, size_t count = 12) {
  // At 1000 units a second a frame lasts 40 ms, so the default 12 frames make 480 ms.
  return Track("vide", std::move(entry), Payloads(count, 90, 0x10), 1000, 40);
}
TrackSpec Audio(Bytes entry, size_t count = 12) {
  // The track clock stays at 48000 with 1024 units per sample whatever rate the entry states, so
  // the 8000 Hz "samr" entry, for one, sits on a 48000 track.
  return Track("soun", std::move(entry), Payloads(count, 60, 0x80), 48000, 1024);
}
// Uncompressed audio: one stored sample per audio frame.
TrackSpec Pcm(Bytes entry, uint32_t rate, size_t frameBytes) {
  // One unit of the track clock is one audio frame, so the rate doubles as timescale. The 600
  // equal frames fall into chunks of 250, 250 and 100, which leaves a short last chunk. The caller
  // must pass the bytes of a whole frame, all channels included.
  TrackSpec track = Track("soun", std::move(entry), std::vector<Bytes>(600, Bytes(frameBytes, 0x5A)), rate, 1);
  track.samplesPerChunk = 250;
  return track;
}

Bytes AvcEntry(std::string_view type = "avc1") {
  // "avcC" sits between two other boxes, so a reader has to walk the children to reach it. The
  // 16-bit 4 and 2 are the byte lengths of the two parameter sets behind them and must change with
  // them.
  return VideoSampleEntry(type, 320, 240,
                          Cat({Box("btrt", Zeros(12)),
                               Box("avcC", {U8(1), U8(0x64), U8(0), U8(0x1E), U8(0xFF), U8(0xE1), U16(4),
                                            Bytes{0x67, 0x64, 0x00, 0x1E}, U8(1), U16(2), Bytes{0x68, 0xEE}}),
                               Box("mvcC", Bytes{1, 0x80, 0, 0x1E})}));
}

// Only the object type varies between callers; the two bytes of specific info stay the same under
// each of them.
Bytes AacEntry(uint8_t objectType = 0x40) { return SoundSampleEntry("mp4a", 2, 16, 48000, Esds(objectType, 5, {0x12, 0x10})); }

Bytes Chapters() {
  // The 3 is the number of entries that follow, each a 64-bit time and a title. Times count 100
  // ns, so the later two chapters start at 0.25 s and 0.4 s. The titles cover plain ASCII, a
  // two-byte UTF-8 character and an empty string.
  return Box("udta", {FullBox("chpl", 1, 0, {U32(0), U8(3), U64(0), PString("Intro"), U64(2500000),
                                              PString("Caf\xC3\xA9"), U64(4000000), PString("")}),
                      Box("free", Zeros(4))});
}

Bytes WholeFile(const MovieSpec& movie) { return BuildMovieFile(movie).bytes; }

Bytes AvcAacChapters() {
  MovieSpec movie;
  TrackSpec video = Video(AvcEntry(), 30);
  // Sample numbers count from 1, so the second sync sample is the first one of the second run of
  // composition offsets below.
  video.syncSamples = std::vector<uint32_t>{1, 16};
  // Runs of sample count and offset: 15 and 15 add up to the 30 samples of the track and have to
  // be changed together with that number.
  video.compositionOffsets = {{15, 80}, {15, 40}};
  // A media time of -1 marks an empty edit, so the picture starts after a gap of 200. The second
  // edit plays from media time 0, and its 1200 equals the 30 samples of 40 units.
  video.edits = {{200, -1}, {1200, 0}};
  movie.tracks = {video, Audio(AacEntry(), 40)};
  movie.moreMovie = Chapters();
  return WholeFile(movie);
}

// Returns the description rather than the bytes because it is used twice: written as it is, and by
// CompressedHeader, which needs the place of the movie box too. Only the video track asks for
// large offsets, so the audio track keeps the default.
MovieSpec MediaFirstMovie() {
  MovieSpec movie;
  TrackSpec video = Video(VideoSampleEntry("mp4v", 176, 144, Esds(0x20, 4, {0, 0, 1, 0xB0, 1})));
  video.largeOffsets = true;
  movie.tracks = {video, Audio(AacEntry(0x6B))};
  movie.movieFirst = false;
  return movie;
}

// The same movie with its header deflated; the media comes first, so no offset moves.
Bytes CompressedHeader() {
  const MovieFile plain = BuildMovieFile(MediaFirstMovie());
  // Points into the bytes of `plain`, which must stay alive and unchanged until the compressed box
  // has been built.
  const uint8_t* movie = plain.bytes.data() + plain.movieOffset;
  // Everything before the movie box is copied unchanged, so the chunk offsets inside the deflated
  // header still point at the right media bytes. With the movie box first, a change of its size
  // would shift the media.
  Bytes file(plain.bytes.begin(), plain.bytes.begin() + static_cast<ptrdiff_t>(plain.movieOffset));
  Append(file, CompressedMovieBox(movie, plain.movieSize, CmvdFlaw::None));
  return file;
}

Bytes Redirect(std::string_view type, const Bytes& reference) {
  // The reference is stored as type, byte length and data, so the length must be that of the very
  // bytes that follow.
  return Box("rmda", {Box("rmdr", Zeros(8)), FullBox("rdrf", 0, 0, {Type(type), U32(uint32_t(reference.size())), reference})});
}

Bytes ReferenceMovie() {
  // Put together by hand because it has neither tracks nor media data, just two alternatives to
  // point to. The second reference is 40 filler bytes under the type "alis".
  return Cat({FileTypeBox(), Box("moov", {MovieHeaderBox(600, 0),
                                          Box("rmra", {Redirect("url ", CString("http://example.com/high.mov")),
                                                       Redirect("alis", Bytes(40, 0x41))})})});
}

Bytes StyleRecord(uint16_t start, uint16_t end, uint16_t font, uint8_t face, uint8_t size, uint32_t rgba) {
  // Twelve bytes, the same record in the sample entry and in a "styl" box. The end is exclusive: 0
  // to 5 covers "Hello" and 6 to 11 covers "world".
  return Cat({U16(start), U16(end), U16(font), U8(face), U8(size), U32(rgba)});
}

Bytes Tx3gEntry(uint32_t displayFlags, uint32_t background, std::string_view type = "tx3g") {
  // The default style names font 1, and the font table defines 1 and 2, the two numbers that the
  // style records of the samples use. The type is a parameter because QuickTimeText writes this
  // same layout under "text".
  return SampleEntryBox(type, Cat({U32(displayFlags), U8(1), U8(0xFF), U32(background), I16(0), I16(0), I16(60),
                                     I16(400), StyleRecord(0, 0, 1, 0, 18, 0xFFFFFFFF),
                                     Box("ftab", {U16(2), U16(1), PString("Serif"), U16(2), PString("Sans")})}));
}

Bytes TextSample(const Bytes& text, const Bytes& modifiers = {}) {
  // The length counts the text alone, which is how a reader finds the modifier boxes behind it:
  // "Hello world" gives 11 whatever follows. Empty text without modifiers leaves a sample of just
  // two zero bytes.
  return Cat({U16(static_cast<uint16_t>(text.size())), text, modifiers});
}

// Every modifier box of 3GPP timed text, over "Hello world".
Bytes AllModifiers() {
  // The character ranges end at 11, the length of "Hello world", so a shorter text would leave
  // them pointing past its end. The 2 in "styl" and in "krok" counts the records behind it. The
  // karaoke end times 400 and 900 lie within the 1500 units that TimedText gives the sample.
  return Cat({Box("styl", {U16(2), StyleRecord(0, 5, 1, 1, 24, 0xFF0000FF), StyleRecord(6, 11, 2, 6, 16, 0x00FF00FF)}),
              Box("hlit", {U16(0), U16(5)}), Box("hclr", U32(0xFFFF00FF)),
              Box("krok", {U32(0), U16(2), U32(400), U16(0), U16(5), U32(900), U16(6), U16(11)}),
              Box("blnk", {U16(2), U16(4)}), Box("tbox", {I16(10), I16(20), I16(100), I16(300)}),
              Box("dlay", U32(100)), Box("href", {U16(0), U16(5), PString("http://x"), PString("alt")}),
              Box("twrp", U8(1))});
}

Bytes TimedText() {
  TrackSpec styled = Track("text", Tx3gEntry(0x800, 0x20202080),
                           {TextSample(Text("Hello world"), AllModifiers()),
                            TextSample(Text("Second\nline"), Box("styl", {U16(1), StyleRecord(0, 3, 2, 2, 12, 0)})),
                            TextSample({}), TextSample(Text("Last"))},
                           1000, 1500);
  styled.translationX = 8;
  // The first text is UTF-16 behind its byte order mark, so its stored length is 6, counted in
  // bytes with the mark included, for two characters.
  TrackSpec vertical = Track("text", Tx3gEntry(0x20000, 0),
                             {TextSample(Bytes{0xFE, 0xFF, 0, 'H', 0, 'i'}), TextSample(Text("ab"), Box("tbox", Zeros(8)))},
                             600, 900);
  MovieSpec movie;
  // Six video frames last 240 ms while the styled text runs for four times 1500 ms, so text goes
  // on long after the last picture.
  movie.tracks = {Video(AvcEntry(), 6), styled, vertical};
  return WholeFile(movie);
}

// QuickTime's "text" entry in both of its layouts, read with "Extensions" on.
Bytes QuickTimeText() {
  // One sample list serves both tracks, so the two entry layouts differ over equal data. It holds
  // a byte above 0x7F with a carriage return as line break, an empty text, and little-endian
  // UTF-16 followed by a "styl" box with zero records.
  const std::vector<Bytes> samples = {TextSample(Text("caf\x8E\rline")), TextSample({}),
                                      TextSample(Bytes{0xFF, 0xFE, 'H', 0}, Box("styl", U16(0)))};
  MovieSpec movie;
  movie.tracks = {Track("text", Tx3gEntry(0, 0x000000FF, "text"), samples, 600, 600),
                  Track("text", QuickTimeTextEntry("Geneva"), samples, 600, 600)};
  return WholeFile(movie);
}

Bytes Subpictures() {
  Bytes palette;
  // Sixteen entries of four bytes make 64 bytes. The products stay below 256, with 240 and 15 in
  // the last entry, so the casts lose nothing.
  for (uint8_t i = 0; i < 16; ++i) Append(palette, Bytes{0, uint8_t(16 * i), 128, uint8_t(255 - 16 * i)});
  TrackSpec vobsub = Track("subp", SampleEntryBox("mp4s", Esds(0xE0, 0x38, palette)), Payloads(4, 300, 0x20), 90000, 90000);
  // Track fills in a size for "vide" alone, so this "subp" track has to set its own.
  vobsub.width = 720;
  vobsub.height = 576;
  TrackSpec srt = Track("subp", SampleEntryBox("mp4s", Esds(0xD2, 0x38, Text("header"))), Payloads(3, 20, 0x30), 1000, 2000);
  MovieSpec movie;
  movie.tracks = {vobsub, srt};
  return WholeFile(movie);
}

Bytes UncompressedAudio() {
  // Stored samples that are packets of frames, as GStreamer writes them.
  TrackSpec packets = Track("soun", SoundSampleEntry("ulaw", 1, 16, 8000), Payloads(10, 800, 0x60), 8000, 800);
  MovieSpec movie;
  // The last argument is the size of one frame over all channels: stereo at 16 bits takes 4 bytes,
  // mono 2, and "ulaw" one byte per sample.
  movie.tracks = {Pcm(SoundSampleEntry("raw ", 1, 16, 8000), 8000, 2),
                  Pcm(SoundEntryV1("sowt", 2, 16, 44100, 1, 4, 4), 44100, 4),
                  Pcm(SoundSampleEntry("ulaw", 1, 8, 8000), 8000, 1), packets};
  return WholeFile(movie);
}

Bytes QuickTimeAudio() {
  // The sample table counts each audio frame as a one-byte sample, while the entry holds the real
  // packing: 256 frames take 64 bytes per channel, 128 for both. With 256 samples per chunk the
  // 1024 samples make four chunks, each a whole number of packets.
  TrackSpec qdm2 = Track("soun",
                         SoundEntryV1("QDM2", 2, 16, 44100, 256, 64, 128,
                                      Box("wave", {Box("frma", Type("QDM2")), Box("QDCA", Zeros(8)), Box("QDCP", Zeros(4))})),
                         std::vector<Bytes>(1024, Bytes(1, 0x33)), 44100, 1);
  qdm2.samplesPerChunk = 256;
  const uint32_t dac3 = 1u << 22 | 8u << 17 | 7u << 11 | 1u << 10;
  Bytes vorbis = Cat({U16(30), U8(1), Text("vorbis"), U32(0), U8(2), U32(44100), Zeros(15), U16(12), U8(3),
                      Text("vorbis"), Zeros(5), U16(8), U8(5), Text("vorbis"), U8(1)});
  MovieSpec movie;
  // The "ms" type has a zero byte in the middle, so its string_view is given the length 4; built
  // from the literal alone it would stop after two characters.
  movie.tracks = {qdm2, Audio(SoundSampleEntry("ac-3", 2, 16, 48000, Box("dac3", U24(dac3)))),
                  Audio(SoundSampleEntry("samr", 1, 16, 8000, Box("damr", {Type("FFMP"), U8(0), U16(0x81FF), U8(0), U8(1)}))),
                  Audio(SoundSampleEntry("sawb", 1, 16, 16000, Box("damr", {Type("FFMP"), U8(0), U16(0x83FF), U8(0), U8(1)}))),
                  Audio(SoundSampleEntry(std::string_view("ms\0U", 4), 2, 16, 44100)),
                  Audio(SoundSampleEntry("mp4a", 2, 16, 44100, Esds(0xDD, 5, vorbis)))};
  return WholeFile(movie);
}

Bytes VideoCodecs() {
  MovieSpec movie;
  // The 4 behind "SEQH" is the length of the zero bytes that follow it. The 0x6A entry passes
  // empty specific info, so its "esds" has no descriptor 5.
  movie.tracks = {Video(VideoSampleEntry("SVQ3", 284, 240, Box("SMI ", {Text("SEQH"), U32(4), Zeros(4)}))),
                  Video(VideoSampleEntry("cvid", 160, 120, Box("ctab", Zeros(16)))),
                  Video(VideoSampleEntry("s263", 176, 144, Box("d263", {Type("EMP "), U8(0), U8(10), U8(0)}))),
                  Video(VideoSampleEntry("mp4v", 720, 480, Esds(0x61, 4, {0, 0, 1, 0xB3}))),
                  Video(VideoSampleEntry("mp4v", 352, 288, Esds(0x6A, 4, {}))),
                  Video(VideoSampleEntry("DX50", 640, 480, Box("uuid", Zeros(20))))};
  return WholeFile(movie);
}

// The codecs and sample entries of today's files, read with "Extensions" on.
Bytes TodaysCodecs() {
  // The fixed part is 23 bytes and ends with the number of arrays, here 1. The array holds one
  // unit, whose length 4 must match the four bytes at the end.
  Bytes hvcc = Cat({U8(1), U8(1), U32(0x60000000), Zeros(6), U8(93), U16(0xF000), U8(0xFC), U8(0xFD), U8(0xF8),
                    U8(0xF8), U16(0), U8(0x0F), U8(1), U8(0x20), U16(1), U16(4), Bytes{0x40, 1, 0x0C, 1}});
  // Rate 44100, 2 channels, 16 bits, total samples unknown; no MD5.
  Bytes streamInfo = Cat({U16(4096), U16(4096), U24(0), U24(0), U64(uint64_t{44100} << 44 | 1ull << 41 | 15ull << 36),
                          Zeros(16)});
  MovieSpec movie;
  // The 34 in "dfLa" is the size of streamInfo: 2 + 2 + 3 + 3 + 8 + 16. The frame sizes for "ipcm"
  // and "fpcm" follow the depth in "pcmC", not the 16 bits of the entry: 2 channels of 24 bits
  // take 6 bytes, one of 64 bits takes 8.
  movie.tracks = {Video(VideoSampleEntry("hvc1", 320, 240, Box("hvcC", hvcc))),
                  Video(VideoSampleEntry("hev1", 320, 240, Box("hvcC", hvcc))),
                  Video(AvcEntry("avc3")),
                  Video(VideoSampleEntry("av01", 320, 240, Box("av1C", Bytes{0x81, 0x04, 0x0C, 0x00}))),
                  Video(VideoSampleEntry("vp09", 320, 240, FullBox("vpcC", 1, 0, Zeros(8)))),
                  Audio(SoundSampleEntry("ec-3", 6, 16, 48000, Box("dec3", {U16(0x0C00), U8(0x20), U8(0x0F), U8(0)}))),
                  Audio(SoundSampleEntry("Opus", 2, 16, 48000, Box("dOps", {U8(0), U8(2), U16(312), U32(48000), I16(0), U8(0)}))),
                  Audio(SoundSampleEntry("fLaC", 2, 16, 44100, FullBox("dfLa", 0, 0, {U8(0x80), U24(34), streamInfo}))),
                  Audio(SoundSampleEntry("alac", 2, 16, 44100, FullBox("alac", 0, 0, {U32(4096), U8(0), U8(16), U8(40),
                                                                                      U8(10), U8(14), U8(2), U16(255),
                                                                                      U32(0), U32(0), U32(44100)}))),
                  Audio(AacEntry(0x69)), Audio(AacEntry(0xA5)), Audio(AacEntry(0xA9)),
                  Pcm(SoundSampleEntry("twos", 2, 16, 44100), 44100, 4),
                  Pcm(SoundEntryV1("in24", 1, 24, 48000, 1, 3, 3, Box("wave", {Box("frma", Type("in24")), Box("enda", U16(1))})), 48000, 3),
                  Pcm(SoundSampleEntry("fl32", 1, 32, 48000), 48000, 4),
                  Pcm(SoundEntryV2("lpcm", 96000.0, 2, 24, 0xC), 96000, 6),
                  Pcm(SoundSampleEntry("alaw", 2, 16, 8000), 8000, 2), Pcm(SoundSampleEntry("sowt", 1, 8, 8000), 8000, 1),
                  Pcm(SoundSampleEntry("ipcm", 2, 16, 48000, FullBox("pcmC", 0, 0, {U8(1), U8(24)})), 48000, 6),
                  Pcm(SoundSampleEntry("fpcm", 1, 16, 48000, FullBox("pcmC", 0, 0, {U8(0), U8(64)})), 48000, 8),
                  Audio(SoundEntryV1(".mp3", 2, 16, 48000, 1152, 0, 0)), Audio(SoundEntryV1(".mp2", 2, 16, 48000, 1152, 0, 0))};
  return WholeFile(movie);
}

// Camera and editing video, a track of two AVC descriptions whose chunks
// switch between them, an upright phone matrix and both kinds of title item,
// read with "Extensions" on.
Bytes CameraVideo() {
  const Bytes secondAvcc = {1, 0x4D, 0x40, 0x28, 0xFD, 0xE1, 0, 5, 0x67, 0x4D, 0x40, 0x28, 0x99, 1, 0, 3, 0x68, 0xCE, 0x3C};
  TrackSpec switching = Video(AvcEntry(), 16);
  switching.sampleEntries.push_back(VideoSampleEntry("avc1", 320, 240, Box("avcC", secondAvcc)));
  // One description number per chunk, counted from 1. The 16 samples at 4 per chunk make four
  // chunks, so samples 1 to 4 and 13 to 16 use the first entry and 5 to 12 the second. Another
  // sample count needs another list.
  switching.chunkDescriptions = {1, 2, 2, 1};
  MovieSpec movie;
  movie.tracks = {switching,
                  Video(VideoSampleEntry("jpeg", 320, 240, Box("fiel", U16(0x0100)))),
                  Video(VideoSampleEntry("apcn", 320, 240, Box("colr", {Type("nclc"), U16(1), U16(1), U16(1)}))),
                  Video(VideoSampleEntry("AVdh", 320, 240, Box("ACLR", Zeros(16)))),
                  Video(VideoSampleEntry("png ", 320, 240)),
                  Video(VideoSampleEntry("rle ", 320, 240)),
                  Video(VideoSampleEntry("raw ", 320, 240)),
                  Video(VideoSampleEntry("2vuy", 320, 240)),
                  Video(VideoSampleEntry("xdv7", 1440, 1080, Box("fiel", U16(0x0100))))};
  // Index 1 is the "jpeg" track, so the order of the list above matters here.
  movie.tracks[1].rotation = 90;
  const Bytes name = {0xA9, 'n', 'a', 'm'};
  const auto item = [](const Bytes& type, const Bytes& payload) {
    // The size field includes its own four bytes and the type, hence the 8: the nine-byte "Title"
    // payload gives 17.
    return Cat({U32(static_cast<uint32_t>(8 + payload.size())), type, payload});
  };
  // The same item name appears in both forms: directly in "udta" with a 16-bit length before the
  // text, and inside "meta" and "ilst" with the text in a "data" box.
  movie.moreMovie = Box("udta", {item(name, Cat({U16(5), U16(0x55C4), Text("Title")})),
                                 FullBox("meta", 0, 0, {FullBox("hdlr", 0, 0, {U32(0), Type("mdir"), Zeros(13)}),
                                                        Box("ilst", item(name, Box("data", {U32(1), U32(0), Text("Caf\xC3\xA9")})))})});
  return WholeFile(movie);
}

// One movie fragment: "moof" with a "trun" of `sizes` whose data follows in the next "mdat".
Bytes Fragment(uint32_t sequence, uint64_t decodeTime, const std::vector<uint32_t>& sizes) {
  // Takes the data offset as a parameter because that offset depends on the size of the box it is
  // written in.
  auto moof = [&](int32_t dataOffset) {
    Bytes samples;
    // Composition offsets alternate between 40 and -40. The negative ones need version 1 of
    // "trun", where the field is signed.
    for (size_t i = 0; i < sizes.size(); ++i) Append(samples, Cat({U32(sizes[i]), I32(i % 2 ? -40 : 40)}));
    // These bits announce the fields that follow the track number, a default duration (40) and
    // default sample flags, and make data offsets count from the start of the "moof".
    const uint32_t tfhdFlags = 0x020000 | 0x08 | 0x20;
    // Announces a data offset, flags for the first sample, and a size and composition offset per
    // sample. No durations are announced, so the 40 from "tfhd" applies. A changed bit needs the
    // matching field added or removed below.
    const uint32_t trunFlags = 0x001 | 0x004 | 0x200 | 0x800;
    return Box("moof", {FullBox("mfhd", 0, 0, U32(sequence)),
                        Box("traf", {FullBox("tfhd", 0, tfhdFlags, {U32(1), U32(40), U32(0x01010000)}),
                                     FullBox("tfdt", 1, 0, U64(decodeTime)),
                                     FullBox("trun", 1, trunFlags, {U32(uint32_t(sizes.size())), I32(dataOffset),
                                                                    U32(0x02000000), samples})})});
  };
  Bytes media;
  for (uint32_t size : sizes) Append(media, Bytes(size, static_cast<uint8_t>(sequence)));
  // The first call only measures: fields have a fixed width, so the box is as long with 0 as with
  // the real offset. The 8 skips the "mdat" header. Four samples give a "moof" of 132 bytes and an
  // offset of 140.
  const int32_t dataOffset = static_cast<int32_t>(moof(0).size() + 8);
  return Cat({moof(dataOffset), Box("mdat", media)});
}

Bytes Fragmented() {
  MovieSpec movie;
  movie.tracks = {Video(AvcEntry(), 5)};
  movie.moreMovie = Box("mvex", {FullBox("mehd", 0, 0, U32(2000)), FullBox("trex", 0, 0, {U32(1), U32(1), U32(40), U32(0), U32(0)})});
  // Decode times carry on without a gap: 5 samples of 40 end at 200, and the 4 of the first
  // fragment end at 360. Changing a sample count means moving the later times.
  return Cat({WholeFile(movie), Fragment(1, 200, {100, 50, 70, 20}), Fragment(2, 360, {30, 30})});
}

// A QuickTime chapter track without "chpl": UTF-8 and UTF-16 titles, each
// with its "encd" box, named by the video track; a second named text track.
Bytes ChapterTrack() {
  auto chapter = [](const Bytes& title) {
    // The length covers the title alone, in bytes, so the "encd" box lies behind the text like a
    // modifier.
    return Cat({U16(static_cast<uint16_t>(title.size())), title, Box("encd", U32(0x100))});
  };
  TrackSpec video = Video(AvcEntry());
  // The numbers 2 and 3 mean the second and third track of the movie, so `titles` and `links` must
  // keep their places in the list below.
  video.moreTrack = Box("tref", {Box("chap", {U32(2), U32(3)})});
  // Four titles of 100 units span the same 400 as the single sample of `links`. They cover UTF-8,
  // UTF-16 in both byte orders, each with its mark, and an empty title.
  TrackSpec titles = Track("text", QuickTimeTextEntry("Geneva"),
                           {chapter(Text("Opening")), chapter({0xFE, 0xFF, 0x00, 0x43, 0x00, 0xE9}),
                            chapter({0xFF, 0xFE, 0xE5, 0x65}), chapter({})},
                           1000, 100);
  TrackSpec links = Track("text", Tx3gEntry(0, 0x000000FF, "tx3g"), {chapter(Text("example.com"))}, 1000, 400);
  MovieSpec movie;
  movie.tracks = {video, titles, links};
  return WholeFile(movie);
}

}  // namespace

std::vector<SeedFile> SeedMovies() {
  // The names become file names in the corpus directories, so they must differ from one another; a
  // repeated name would overwrite the earlier seed.
  return {{"avc_aac_chapters.mp4", AvcAacChapters()},
          {"media_first_large_offsets.mp4", WholeFile(MediaFirstMovie())},
          {"compressed_header.mov", CompressedHeader()},
          {"reference_movie.mov", ReferenceMovie()},
          {"timed_text.mp4", TimedText()},
          {"quicktime_text.mov", QuickTimeText()},
          {"subpictures.mp4", Subpictures()},
          {"uncompressed_audio.mov", UncompressedAudio()},
          {"quicktime_audio.mov", QuickTimeAudio()},
          {"video_codecs.mov", VideoCodecs()},
          {"todays_codecs.mp4", TodaysCodecs()},
          {"camera_video.mov", CameraVideo()},
          {"fragmented.mp4", Fragmented()},
          {"chapter_track.mov", ChapterTrack()}};
}

}  // namespace ostrel_fuzz
