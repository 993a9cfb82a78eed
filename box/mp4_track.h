// The record of one kept track: its facts, codec fields and sample tables, in
// close to their stored (run-length) form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "box/box_reader.h"
#include "box/fourcc.h"
#include "box/shared_bytes.h"

struct ChunkEntry {
  uint64_t offset = 0;           // as stored, relative to the start of the file
  uint32_t samples = 0;          // samples in chunk
  uint32_t descriptionIndex = 0; // 1-based, as stored
};
static_assert(sizeof(ChunkEntry) == 16, "a chunk costs 16 bytes");

struct TimeRun {
  uint32_t count = 0;
  uint32_t delta = 0;  // delta, or the composition offset used as signed
};

// One "stsc" run, kept only while the track is built.
struct ChunkRun {
  uint32_t firstChunk = 0;
  uint32_t samplesPerChunk = 0;
  uint32_t descriptionIndex = 0;
};

struct StyleRecord {
  uint32_t startChar = 0;
  uint32_t endChar = 0;
  uint32_t fontId = 0;
  uint32_t faceFlags = 0;  // 1 bold, 2 italic, 4 underline
  uint32_t fontSize = 0;
  uint32_t textColor = 0;  // red in bits 0-7 ... alpha in 24-31
};

struct FontRecord {
  uint32_t fontId = 0;
  std::string name;  // narrow text in the thread's ANSI code page
};

struct TimedTextDescription {
  uint32_t displayFlags = 0;
  int8_t horizontalJustification = 0;
  int8_t verticalJustification = 0;
  uint32_t backgroundColor = 0;  // ReadRgba layout
  BoxRecord textBox;
  StyleRecord defaultStyle;
  std::vector<FontRecord> fonts;
  // The default style's font: the first record with its id, else Arial. Found
  // once when the description is read, not for every sample.
  std::string fontName = "Arial";
};

// What frame reading does to each uncompressed frame so that the codec
// identifier reads it right: big-endian floats swapped to little-endian per
// sample, signed 8-bit samples offset to unsigned.
enum class PcmRewrite : uint8_t { kNone, kSwap32, kSwap64, kSignedBytes };

struct Mp4Track {
  char language[4] = {0, 0, 0, 0};
  uint32_t handlerType = 0;
  uint32_t codecTag = 0;
  uint32_t displayWidth = 0;   // 16.16
  uint32_t displayHeight = 0;  // 16.16
  int32_t translationX = 0;    // 16.16
  int32_t translationY = 0;    // 16.16
  uint32_t rotation = 0;       // 90, 180 or 270: the clockwise turn of the "tkhd" matrix (extensions only)
  uint64_t timescale = 0;
  uint64_t sampleTimeTotal = 0;
  int64_t editOffset = 0;
  uint32_t widthOrChannels = 0;     // video width, audio channels, timed-text PlayResX
  uint32_t heightOrSampleRate = 0;  // video height, audio 16.16 rate, timed-text PlayResY
  uint32_t bitsPerSample = 0;
  // The exact audio rate in Hz, also at 65536 Hz and above where the 16.16
  // field cannot hold it; 0 when the entry gave none.
  uint32_t sampleRateHz = 0;
  uint32_t trackId = 0;  // "tkhd" track_ID; movie fragments name their track by it
  PcmRewrite pcmRewrite = PcmRewrite::kNone;  // set only with the extensions
  std::vector<TimedTextDescription> textDescriptions;
  SharedBytesRef codecPrivate;
  SharedBytesRef codecPrivateAlt;
  SharedBytesRef name;
  // A track of several AVC or HEVC sample descriptions (extensions only): per
  // description, its parameter sets as length-prefixed NAL units, which go
  // before the first frame delivered from it. Empty for other tracks.
  std::vector<SharedBytesRef> entryParameterSets;
  uint32_t sampleCount = 0;
  std::vector<uint32_t> sampleSizes;  // one entry: every sample has that size
  std::vector<ChunkEntry> chunks;
  std::vector<uint32_t> syncSamples;  // zero-based; empty: every sample is a sync sample
  std::vector<TimeRun> timeToSample;
  std::vector<TimeRun> compositionOffsets;

  int32_t PlayResX() const { return static_cast<int32_t>(widthOrChannels); }
  int32_t PlayResY() const { return static_cast<int32_t>(heightOrSampleRate); }
  // The size rule: entry n, else the first entry, else 0.
  uint32_t SampleSize(uint32_t n) const {
    if (n < sampleSizes.size()) return sampleSizes[n];
    return sampleSizes.empty() ? 0 : sampleSizes[0];
  }
};

// Per-track values needed only while the track box is read.
struct TrackScratch {
  std::vector<uint8_t> dataReferences;  // 1 self-contained, 0 not, per "dref" entry
  std::vector<ChunkRun> chunkRuns;      // "stsc"
  // From a version 1 sound description.
  uint32_t samplesPerPacket = 0;
  uint32_t bytesPerPacket = 0;
  uint32_t bytesPerFrame = 0;
  // An empty edit waiting for the media timescale ("edts" before "mdhd").
  bool emptyEditPending = false;
  uint64_t emptyEditDuration = 0;  // movie units
  int64_t emptyEditMediaStart = 0;  // media units: where the edit after it enters the media
};

enum class TrackOutcome { Kept, Dropped, Fatal };
