// The elementary stream descriptor ("esds", possibly inside "wave").
#pragma once

#include <cstdint>

#include "box/byte_cursor.h"
#include "box/shared_bytes.h"

struct EsInfo {
  uint8_t version = 0;
  uint32_t flags = 0;
  uint16_t esId = 0;
  uint8_t esFlags = 0;
  uint8_t objectTypeIndication = 0;
  uint8_t streamType = 0;
  uint32_t bufferSize = 0;
  uint32_t maxBitrate = 0;
  uint32_t avgBitrate = 0;
};

// On success with a DecoderSpecificInfo, `decoderSpecificInfo` is replaced by it.
// Nothing is read past the "esds" box, nor past `end` (the end of the
// enclosing sample entry, when the caller knows it).
bool ReadEsds(ByteCursor& cursor, EsInfo& info, SharedBytesRef& decoderSpecificInfo,
              uint64_t end = UINT64_MAX);
