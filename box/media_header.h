// The media header ("mdhd") and the handler ("hdlr") of a track.
#pragma once

#include <cstdint>

#include "box/box_span.h"
#include "box/open_context.h"

// "mdhd": the media timescale and language.
bool ReadMediaHeader(OpenContext& parser, Mp4Track& track, TrackScratch& scratch);
// "hdlr": the handler type and the zero-terminated name, the rest of `box`.
bool ReadHandler(OpenContext& parser, Mp4Track& track, const BoxSpan& box);
// The packed "mdhd" language (15 bits) as three ISO 639-2/T letters; 0 leaves
// `language` as it is.
void DecodeLanguage(uint32_t code, char (&language)[4]);
// The ISO 639-2/T code of a Macintosh language code, or null when it has none.
const char* MacLanguageToIso(uint32_t code);
