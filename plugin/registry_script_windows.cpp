// The registry script from the module's resource section.
#include <string>

#include "platform/com_support.h"
#include "plugin/registry_script.h"

namespace {

// While this is null, the calls below look at the process's executable instead of this module, so
// KeepModuleInstance must come before registration.
HINSTANCE g_moduleInstance = nullptr;

// The module's full path as UTF-8; empty when it cannot be had.
std::string ModulePath() {
  std::wstring wide(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(g_moduleInstance, wide.data(), static_cast<DWORD>(wide.size()));
    if (length == 0) return {};
    // A path that filled the buffer may have been cut short.
    if (length < wide.size()) {
      wide.resize(length);
      break;
    }
    // Doubling from 260 makes 33280 the last size tried, which is beyond the longest path Windows
    // allows, so the loop ends.
    if (wide.size() >= 32768) return {};
    wide.resize(wide.size() * 2);
  }
  // With the length passed explicitly, size counts no terminator; the string adds its own.
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                       nullptr);
  if (size <= 0) return {};
  std::string path(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), path.data(), size, nullptr, nullptr);
  return path;
}

}  // namespace

void KeepModuleInstance(HINSTANCE instance) { g_moduleInstance = instance; }

HRESULT UpdateRegistryFromModuleScript(bool registering) {
  HRSRC found = FindResourceExW(g_moduleInstance, L"REGISTRY", MAKEINTRESOURCEW(kRegistryScriptId),
                                kRegistryScriptLanguage);
  if (!found) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
  HGLOBAL loaded = LoadResource(g_moduleInstance, found);
  const void* script = loaded ? LockResource(loaded) : nullptr;
  if (!script) return E_FAIL;
  const std::string path = ModulePath();
  if (path.empty()) return E_FAIL;
  // The size comes from the resource itself, so the script needs no terminating zero. Its memory
  // belongs to the loaded module and is not freed here.
  return ProcessRegistryScript(static_cast<const char*>(script), SizeofResource(g_moduleInstance, found),
                               path.c_str(), registering);
}
