// QuickTime text tracks (sample entry "text"): which of the two entry layouts
// an entry has, and the text of a sample as UTF-8.
#pragma once

#include <cstdint>

#include "box/box_span.h"
#include "box/byte_cursor.h"
#include "box/shared_bytes.h"

enum class TextEntryLayout {
  Tx3g,       // the 3GPP fields and an "ftab" box, as ffmpeg writes "text"
  QuickTime,  // QuickTime's own text description
  Neither,
};

// The layout of the entry body at the cursor (just after the data reference
// index), for an entry that ends at the end of `entry`; the cursor is put
// back there.
TextEntryLayout FindTextEntryLayout(ByteCursor& cursor, const BoxSpan& entry);

// A sample's text (after its 16-bit length; any boxes after it are left out)
// in UTF-8 with line feeds for QuickTime's carriage returns: UTF-16 or UTF-8
// by its byte-order mark, else UTF-8 when well formed, else Mac OS Roman.
// Empty when the sample holds no text.
SharedBytesRef QuickTimeSampleText(const uint8_t* data, uint32_t size);
