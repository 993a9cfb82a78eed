/*
 * Serves positioned reads through a POSIX descriptor: opening yields a heap-held SystemFile, each
 * read names its own offset, and closing ends both the descriptor and the object.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "hostkit/file_byte_source.h"
#include "hostkit/system_file.h"

namespace hostkit {

struct SystemFile {
  int fd;
};

SystemFile* OpenSystemFile(const std::string& path, uint64_t* fileTime, std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    *error = fd >= 0 && S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : std::strerror(errno);
    // A directory opens read-only without error, so it gets here with a live descriptor. The
    // reason is taken from errno first, as close may overwrite it.
    if (fd >= 0) close(fd);
    return nullptr;
  }
  // Frames are mostly read front to back.
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  *fileTime = ToFileTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
  return new SystemFile{fd};
}

int64_t ReadSystemFile(SystemFile* file, uint64_t position, char* buffer, uint32_t wanted) {
  constexpr uint64_t kLastPosition = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
  // off_t is signed: a larger position would turn negative in the cast, so it counts as past the
  // end.
  if (position > kLastPosition) return 0;
  for (;;) {
    const ssize_t got = pread(file->fd, buffer, wanted, static_cast<off_t>(position));
    // A signal broke in before any byte was read; ask again.
    if (got < 0 && errno == EINTR) continue;
    return got < 0 ? -1 : got;
  }
}

void CloseSystemFile(SystemFile* file) {
  close(file->fd);
  delete file;
}

}  // namespace hostkit
