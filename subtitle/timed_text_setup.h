// Timed-text tracks: their sample descriptions and ASS script header.
#pragma once

#include <cstdint>
#include <string>

#include "box/parser_state.h"

TrackOutcome ReadTimedTextEntries(ParserState& parser, Mp4Track& track, TrackScratch& scratch,
                                  uint32_t entryCount);
bool ReadStyleRecord(ParserState& parser, StyleRecord& style);
std::u16string MapFontName(const std::u16string& name);
void FinishTimedTextTracks(ParserState& parser);
