// The fixed table from sample-entry fourcc to codec identifier and FOURCC value.
#pragma once

#include <cstdint>

struct CodecTableRow {
  uint32_t fourcc;
  const char* codecId;
  uint32_t fourccValue;  // 0 none, 1 the track's own tag, else the value itself
};

// The row of `fourcc`; the rows of today's codecs only with `extensions`.
const CodecTableRow* FindCodec(uint32_t fourcc, bool extensions = false);
