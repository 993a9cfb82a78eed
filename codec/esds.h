// The elementary stream descriptor ("esds", possibly inside "wave").
#pragma once

#include <cstdint>

#include "box/box_span.h"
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

// Reads the "esds" box at the cursor. On success with a DecoderSpecificInfo,
// `decoderSpecificInfo` is replaced by it. Nothing is read past the "esds"
// box, nor past the end of `entry`, the enclosing sample entry.
bool ReadEsds(ByteCursor& cursor, EsInfo& info, SharedBytesRef& decoderSpecificInfo, const BoxSpan& entry);
