/*
 * Finds the program's folder and reaches the plug-in through the Windows loader, converting
 * between the host's UTF-8 paths and the system's wide strings.
 */
#include <windows.h>

#include "hostkit/system_text.h"
#include "tools/system_module.h"

const char kPluginFileName[] = "ostrel_mp4.dll";

std::string PathBesideProgram(const std::string& fileName) {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) return fileName;
    // A result shorter than the buffer is complete; a full buffer means the path was cut, so the
    // size doubles from 260 to 520 and so on.
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    // Ends the growth: once a buffer of at least 32768 units is still too small, the bare file
    // name is returned.
    if (self.size() >= 32768) return fileName;
    self.resize(self.size() * 2);
  }
  const std::string path = hostkit::Utf8FromWide(self.data(), self.size());
  // Keeps the last separator; without one, npos + 1 wraps to 0 and the folder part is empty.
  return path.substr(0, path.find_last_of("\\/") + 1) + fileName;
}

void* LoadSystemModule(const std::string& path, std::string* error) {
  // A bare file name names a file here, not a library to look for on the search path.
  const std::string file = path.find_first_of("\\/") == std::string::npos ? ".\\" + path : path;
  HMODULE module = LoadLibraryW(hostkit::WideFromUtf8(file).c_str());
  if (!module) *error = hostkit::SystemErrorText(GetLastError());
  return reinterpret_cast<void*>(module);
}

void* FindModuleExport(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}
