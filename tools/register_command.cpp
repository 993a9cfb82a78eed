// ostrel-mp4 register / unregister: the module's registration exports, with
// the registry stand-in kept in a file between runs (Windows has its own registry).
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "hostkit/utf_text.h"
#include "platform/wide_text.h"
#include "platform/win32.h"
#include "plugin/class_id.h"
#include "tools/commands.h"
#include "tools/diagnostics.h"
#include "tools/plugin_loader.h"
#include "tools/text_util.h"

namespace {

// The text of a REG_SZ value, or nothing when the key or value is absent.
std::optional<std::string> ReadRegistryText(HKEY root, const std::string& keyPath, const WCHAR* valueName) {
  // The key is opened for reading only, so printing the registration cannot change it.
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, AsWide(hostkit::ToUtf16(keyPath).c_str()), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = REG_NONE;
  DWORD size = 0;
  std::optional<std::string> text;
  // The first query passes no buffer and gets only the type and the size in bytes; values other
  // than REG_SZ are ignored.
  if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    // The size counts bytes and a UTF-16 unit takes two: "abc" with its terminator is 8 bytes, so
    // 4 units, and 3 remain once the zero is dropped.
    std::u16string data(size / 2, u'\0');
    if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
        ERROR_SUCCESS) {
      // The second query writes the size again, so the text is cut to what was really delivered.
      data.resize(size / 2);
      while (!data.empty() && data.back() == u'\0') data.pop_back();
      text = hostkit::ToUtf8(data.data(), data.size());
    }
  }
  RegCloseKey(key);
  return text;
}

// What a host finds after the call: its signature values and the class's server.
void PrintRegistration() {
  // Tracks whether at least one value was printed, so that an empty result still gets a line of
  // output.
  bool any = false;
  for (const WCHAR* name : {WIDE("mp4.1"), WIDE("mp4.2"), WIDE("mp4.3")}) {
    const std::optional<std::string> data =
        ReadRegistryText(HKEY_LOCAL_MACHINE, "Software\\OstrelVantro\\Input", name);
    if (!data) continue;
    // The 5 is the length of each of the three names in UTF-16 units, and must change if a name of
    // another length is added.
    std::printf("HKLM\\Software\\OstrelVantro\\Input %s = %s\n", hostkit::ToUtf8(AsUtf16(name), 5).c_str(), data->c_str());
    any = true;
  }
  const std::string serverKey = std::string("CLSID\\") + OSTREL_MP4_CLSID_TEXT + "\\InprocServer32";
  // A null value name reads the key's default value, where COM keeps the path of an in-process
  // server.
  if (const std::optional<std::string> server = ReadRegistryText(HKEY_CLASSES_ROOT, serverKey, nullptr)) {
    std::printf("HKCR\\%s = %s\n", serverKey.c_str(), server->c_str());
    any = true;
  }
  if (!any) std::printf("no registration found\n");
}

#if defined(_WIN32)
// The option is refused instead of ignored, so nobody believes that the system's registry was left
// alone.
bool LoadRegistryFile(const Options& options) {
  if (options.registry.empty()) return true;
  PrintError("--registry is for the registry stand-in; here the system's registry is used");
  return false;
}

// The system's registry keeps its own changes, so there is nothing to save.
bool SaveRegistryFile(const Options&) { return true; }
#else
bool LoadRegistryFile(const Options& options) {
  struct stat info {};
  // A file that is not there yet counts as loaded, so a first run can name a new one; only an
  // existing file that fails to load is an error.
  if (options.registry.empty() || stat(options.registry.c_str(), &info) != 0) return true;
  if (PlatformRegistryLoad(options.registry.c_str())) return true;
  PrintError("cannot load the registry from " + options.registry);
  return false;
}

bool SaveRegistryFile(const Options& options) {
  if (options.registry.empty() || PlatformRegistrySave(options.registry.c_str())) return true;
  PrintError("cannot save the registry to " + options.registry);
  return false;
}
#endif

}  // namespace

// Loads the module, then the registry file, calls the export, prints what the registry now holds
// and saves it.
int RunRegistration(const Options& options) {
  const bool registering = options.command == Command::Register;
  const std::string modulePath = options.plugin.empty() ? PluginModule::DefaultPath() : options.plugin;
  std::string error;
  const std::optional<PluginModule> module = PluginModule::Load(modulePath, &error);
  if (!module) {
    PrintError("cannot load the plug-in " + modulePath + ": " + error);
    return kExitFailure;
  }
  // Loading must precede the export call, so that the call works on the entries kept from earlier
  // runs.
  if (!LoadRegistryFile(options)) return kExitFailure;
  const HRESULT result = registering ? module->Register() : module->Unregister();
  std::printf("%s: %s\n", registering ? "DllRegisterServer" : "DllUnregisterServer", HResultText(result).c_str());
  // Reads the registry back instead of relying on the result, so it also shows what a failed call
  // left behind.
  PrintRegistration();
  // The registry is saved even when the export failed, and a failed save makes the command fail
  // even when the export succeeded.
  if (!SaveRegistryFile(options)) return kExitFailure;
  return SUCCEEDED(result) ? kExitSuccess : kExitFailure;
}
