// An Open context with a cursor and a movie of its own, for tests that drive
// the box, codec and subtitle parsers without a parser object.
#pragma once

#include "box/open_context.h"

namespace mp4test {

struct OwnedContext {
  ByteCursor cursor;
  Movie movie;
  OpenContext context{cursor, movie};
};

}  // namespace mp4test
