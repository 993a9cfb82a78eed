// Writes the seed corpora of both fuzz targets:
//
//   ostrel_fuzz_seeds OUT_DIR MAX_BYTES [MEDIA_DIR]
//
// OUT_DIR/parser gets the built movies and the files of MEDIA_DIR, those above
// MAX_BYTES with their media data cut short (the fuzzer reads no more than
// that, and the movie box often comes after the media data).
// OUT_DIR/compressed_movie gets the movie box of each, behind the byte that
// asks for a truthful "cmvd".
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "fuzz/compressed_movie_input.h"
#include "fuzz/seed_movies.h"

namespace fs = std::filesystem;
using mp4test::Bytes;

namespace {

// Media data kept of each "mdat" in a file that is too large.
constexpr uint64_t kKeptMediaBytes = 4096;

struct TopBox {
  uint64_t offset = 0;
  uint64_t headerSize = 0;
  uint64_t size = 0;  // header included
  std::string type;
};

uint64_t ReadBigEndian(const Bytes& bytes, uint64_t at, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[at + i];
  return value;
}

// The box at `offset`, when its header and its whole size lie inside the file.
std::optional<TopBox> BoxAt(const Bytes& file, uint64_t offset) {
  if (file.size() - offset < 8) return std::nullopt;
  TopBox box{offset, 8, ReadBigEndian(file, offset, 4), std::string(file.begin() + offset + 4, file.begin() + offset + 8)};
  if (box.size == 1) {
    if (file.size() - offset < 16) return std::nullopt;
    box.headerSize = 16;
    box.size = ReadBigEndian(file, offset + 8, 8);
  } else if (box.size == 0) {
    box.size = file.size() - offset;
  }
  if (box.size < box.headerSize || box.size > file.size() - offset) return std::nullopt;
  return box;
}

Bytes Slice(const Bytes& file, uint64_t offset, uint64_t length) {
  return Bytes(file.begin() + static_cast<ptrdiff_t>(offset), file.begin() + static_cast<ptrdiff_t>(offset + length));
}

// The file with every top-level "mdat" cut to its first bytes; what follows a
// broken top-level box is kept as it is.
Bytes CutMediaData(const Bytes& file) {
  Bytes cut;
  uint64_t offset = 0;
  for (std::optional<TopBox> box; (box = BoxAt(file, offset)); offset += box->size) {
    if (box->type != "mdat" || box->size - box->headerSize <= kKeptMediaBytes) {
      mp4test::Append(cut, Slice(file, offset, box->size));
      continue;
    }
    mp4test::Append(cut, mp4test::Box("mdat", Slice(file, offset + box->headerSize, kKeptMediaBytes)));
  }
  mp4test::Append(cut, Slice(file, offset, file.size() - offset));
  return cut;
}

std::optional<Bytes> MovieBoxOf(const Bytes& file) {
  uint64_t offset = 0;
  for (std::optional<TopBox> box; (box = BoxAt(file, offset)); offset += box->size)
    if (box->type == "moov") return Slice(file, offset, box->size);
  return std::nullopt;
}

bool WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bool(out);
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `file` to both corpora; false when a write failed.
bool AddSeed(const fs::path& out, const std::string& name, const Bytes& file, uint64_t maxBytes) {
  bool written = WriteFile(out / "parser" / name, file.size() > maxBytes ? CutMediaData(file) : file);
  if (std::optional<Bytes> movie = MovieBoxOf(file)) {
    Bytes input{static_cast<uint8_t>(ostrel_fuzz::CmvdFlaw::None)};
    mp4test::Append(input, *movie);
    written = WriteFile(out / "compressed_movie" / name, input) && written;
  }
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s OUT_DIR MAX_BYTES [MEDIA_DIR]\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  const uint64_t maxBytes = std::strtoull(argv[2], nullptr, 10);
  std::error_code error;
  fs::create_directories(out / "parser", error);
  fs::create_directories(out / "compressed_movie", error);

  bool written = true;
  for (const ostrel_fuzz::SeedFile& seed : ostrel_fuzz::SeedMovies())
    written = AddSeed(out, seed.name, seed.bytes, maxBytes) && written;
  if (argc == 4 && fs::is_directory(argv[3])) {
    for (const fs::directory_entry& entry : fs::directory_iterator(argv[3])) {
      if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
      written = AddSeed(out, "media_" + entry.path().filename().string(), ReadFile(entry.path()), maxBytes) && written;
    }
  }
  if (!written) {
    std::fprintf(stderr, "could not write the seeds under %s\n", out.c_str());
    return 1;
  }
  return 0;
}
