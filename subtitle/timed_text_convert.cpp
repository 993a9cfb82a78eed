#include "subtitle/timed_text_convert.h"

bool ConvertTimedTextSample(ParserState&, const TimedTextDescription&, int32_t, int32_t, int32_t, int32_t, int32_t,
                            uint64_t, uint32_t, SharedBytesRef&, SharedBytesRef&) {
  return false;
}
