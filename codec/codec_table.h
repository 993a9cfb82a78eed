// The fixed table from sample-entry fourcc to codec identifier and FOURCC value.
#pragma once

#include <cstdint>

#include "box/fourcc.h"

struct CodecTableRow {
  uint32_t fourcc;
  const char* codecId;
  uint32_t fourccValue;  // 0 none, 1 the track's own tag, else the value itself
};

// The row of `fourcc`; the rows of today's codecs only with `extensions`.
const CodecTableRow* FindCodec(uint32_t fourcc, bool extensions = false);

// The key of QuickTime's "raw " video, whose type is also that of an audio row.
constexpr uint32_t kRawVideoKey = FourCC("raw\0");

// A video row whose frames need no private data (extensions only).
bool IsSelfDescribingVideo(uint32_t fourcc);

// The codec tag that the "esds" objectTypeIndications from `first` to `last`
// give a track of the sample entry type `entryType` ("mp4a", "mp4v", "mp4s").
struct ObjectTypeRow {
  uint32_t entryType;
  uint8_t first;
  uint8_t last;
  uint32_t codecTag;
};

// The row of an object type; the rows of today's codecs only with
// `extensions`. Null for an object type whose track is not kept.
const ObjectTypeRow* FindObjectType(uint32_t entryType, uint8_t objectType, bool extensions);
