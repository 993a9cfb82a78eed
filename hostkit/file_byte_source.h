// The host's byte source over a file: positioned reads, and the file's
// modification time as the property "FileTime".
#pragma once

#include <string>

#include "host/host_interfaces.h"
#include "hostkit/com_ptr.h"

namespace hostkit {

// Opens `path` for reading; on failure returns null and sets `error` to the
// system's reason ("No such file or directory", ...).
ComPtr<IByteSource> OpenFileByteSource(const std::string& path, std::string* error);

// The Windows file-time form of a POSIX time: 100-ns units since 1601-01-01.
uint64_t ToFileTime(int64_t seconds, long nanoseconds);

}  // namespace hostkit
