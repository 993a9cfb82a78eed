#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>

#include "box/box_reader.h"
#include "box/movie_box.h"
#include "tests/subtitle/subtitle_fixture.h"
#include "tests/support/movie_fixtures.h"

namespace mp4test {
namespace {

TEST(Probe, ManyMovies) {
  TrackSpec text;
  text.handler = "text";
  text.sampleEntries = {Tx3gEntry(Tx3gFields{}, U16(0))};
  text.samples = {Tx3gSample(Text("a"))};
  MovieSpec movie;
  for (int i = 0; i < 2000; ++i) movie.tracks.push_back(text);
  Bytes file = BuildMovieFile(movie).bytes;
  for (int i = 0; i < 100000; ++i) Append(file, Box("moov", Bytes{}));
  ParserOverBytes over(file);
  auto start = std::chrono::steady_clock::now();
  BoxWalk walk(over.parser.cursor, file.size());
  BoxHeader box;
  int movies = 0;
  while (walk.Next(box)) {
    if (box.type == FourCC("moov")) { ASSERT_TRUE(ParseMovie(over.parser, box.payloadSize)); ++movies; }
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  printf("file %zu bytes, %d movies, %llu tracks, %lld ms\n", file.size(), movies, (unsigned long long)over.parser.tracks.Count(), (long long)ms);
}

}  // namespace
}  // namespace mp4test
