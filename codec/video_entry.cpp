#include "codec/sample_entries.h"

TrackOutcome ParseVideoEntry(ParserState&, Mp4Track&, TrackScratch&, const SampleEntryBounds&) {
  return TrackOutcome::Dropped;
}
