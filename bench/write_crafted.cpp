// Writes one of the crafted files of the scaling benchmark to disk, so that
// the command-line host can be timed on it:
//   write_crafted redirects|tracks|chapters|fragments|fonts|movies COUNT FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/crafted_movies.h"

namespace {

bool MakeFile(const char* kind, uint32_t count, mp4test::Bytes& file) {
  if (std::strcmp(kind, "redirects") == 0) {
    file = mp4test::ManyRedirectsMovie(count);
  } else if (std::strcmp(kind, "tracks") == 0) {
    file = mp4test::CopiedAudioTracksMovie(count, 10);  // as the benchmark: 10 samples a track
  } else if (std::strcmp(kind, "chapters") == 0) {
    file = mp4test::ManyChaptersMovie(count);
  } else if (std::strcmp(kind, "fragments") == 0) {
    file = mp4test::ManyFragmentsMovie(count);
  } else if (std::strcmp(kind, "fonts") == 0) {
    file = mp4test::ManyFontsTextMovie(count);
  } else if (std::strcmp(kind, "movies") == 0) {
    file = mp4test::ManyMovieBoxesMovie(count);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned long count = argc == 4 ? std::strtoul(argv[2], nullptr, 10) : 0;
  mp4test::Bytes file;
  if (count == 0 || count > UINT32_MAX || !MakeFile(argv[1], static_cast<uint32_t>(count), file)) {
    std::fprintf(stderr, "usage: write_crafted redirects|tracks|chapters|fragments|fonts|movies COUNT FILE\n");
    return 2;
  }
  FILE* out = std::fopen(argv[3], "wb");
  const bool written = out && std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (out && std::fclose(out) != 0) return 1;
  return written ? 0 : 1;
}
