// The movie's title, read from its user data with the extensions on.
#pragma once

#include "box/box_reader.h"
#include "box/open_context.h"

// A child of "udta" of `type` whose payload starts at the cursor: the iTunes
// item list ("meta"/"ilst"/"\xA9nam"/"data") or the QuickTime "\xA9nam" text
// item. The first title found is kept; anything malformed is passed over,
// since a title is never worth failing a parse for.
void ReadTitleItem(OpenContext& parser, uint32_t type, const BoxSpan& payload);
