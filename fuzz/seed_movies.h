// Small whole files that start the fuzzers off on every kind of track and box
// the parser understands, including the ones no real sample file holds
// (reference movies, every timed-text modifier, fragments).
#pragma once

#include <string>
#include <vector>

#include "tests/support/box_builder.h"

namespace ostrel_fuzz {

struct SeedFile {
  std::string name;
  mp4test::Bytes bytes;
};

std::vector<SeedFile> SeedMovies();

}  // namespace ostrel_fuzz
