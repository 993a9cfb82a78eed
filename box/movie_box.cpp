#include "box/movie_box.h"

uint64_t ToNanoseconds(uint64_t value, uint64_t timescale) {
  (void)value;
  (void)timescale;
  return 0;
}

bool ParseMovie(ParserState& parser, uint64_t payloadSize) {
  parser.cursor.Skip(payloadSize);
  return true;
}
