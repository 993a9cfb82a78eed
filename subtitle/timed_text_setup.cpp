#include "subtitle/timed_text_setup.h"

TrackOutcome ReadTimedTextEntries(ParserState&, Mp4Track&, TrackScratch&, uint32_t) { return TrackOutcome::Dropped; }
bool ReadStyleRecord(ParserState&, StyleRecord&) { return false; }
std::u16string MapFontName(const std::u16string& name) { return name; }
void FinishTimedTextTracks(ParserState&) {}
