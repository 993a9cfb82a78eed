/*
 * Serves positioned reads through a Win32 handle: opening yields a heap-held SystemFile, each read
 * carries its own offset, and closing ends both the handle and the object.
 */
#include <windows.h>

#include "hostkit/system_file.h"
#include "hostkit/system_text.h"

namespace hostkit {

struct SystemFile {
  HANDLE handle;
};

SystemFile* OpenSystemFile(const std::string& path, uint64_t* fileTime, std::string* error) {
  // Reads at explicit offsets never move a shared file pointer, so one handle
  // serves every thread; others may read and write the file meanwhile.
  const HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  FILETIME written{};
  if (handle == INVALID_HANDLE_VALUE || !GetFileTime(handle, nullptr, nullptr, &written)) {
    *error = SystemErrorText(GetLastError());
    // The error text is taken before this call, which may change the last error.
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return nullptr;
  }
  *fileTime = (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  return new SystemFile{handle};
}

int64_t ReadSystemFile(SystemFile* file, uint64_t position, char* buffer, uint32_t wanted) {
  // The handle is opened without FILE_FLAG_OVERLAPPED, so ReadFile still waits for the data and
  // this only carries the offset: position 0x100000002 gives Offset 2 and OffsetHigh 1.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(position);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  DWORD got = 0;
  if (ReadFile(file->handle, buffer, wanted, &got, &at)) return got;
  // With an explicit offset, reading at the end of the file can fail with this code instead of
  // succeeding with 0 bytes.
  return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

void CloseSystemFile(SystemFile* file) {
  CloseHandle(file->handle);
  delete file;
}

}  // namespace hostkit
