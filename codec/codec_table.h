// The fixed table from sample-entry fourcc to codec identifier and FOURCC value.
#pragma once

#include <cstdint>

struct CodecTableRow {
  uint32_t fourcc;
  const char* codecId;
  uint32_t fourccValue;  // 0 none, 1 the track's own tag, else the value itself
};

const CodecTableRow* FindCodec(uint32_t fourcc);
