// A file opened for positioned reads, through the system's own calls (pread
// on Linux, ReadFile with an explicit offset on Windows).
#pragma once

#include <cstdint>
#include <string>

namespace hostkit {

struct SystemFile;

// Opens `path` (UTF-8) for reading and gives its modification time as a
// Windows file time; on failure returns null and sets `error` to the system's reason.
SystemFile* OpenSystemFile(const std::string& path, uint64_t* fileTime, std::string* error);
// Reads up to `wanted` bytes at `position`: the count read (0 at the end of
// the file), or -1 when the read fails.
int64_t ReadSystemFile(SystemFile* file, uint64_t position, char* buffer, uint32_t wanted);
void CloseSystemFile(SystemFile* file);

}  // namespace hostkit
