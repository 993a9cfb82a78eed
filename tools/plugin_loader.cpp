#include "tools/plugin_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "plugin/class_id.h"

std::string PluginModule::DefaultPath() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return "libostrel_mp4.so";
  const std::string path(self, static_cast<size_t>(length));
  return path.substr(0, path.rfind('/') + 1) + "libostrel_mp4.so";
}

std::optional<PluginModule> PluginModule::Load(const std::string& path, std::string* error) {
  // The module is never unloaded: the process ends soon after, and an
  // unloaded module would only lose its symbols in leak reports.
  // A bare file name names a file here, not a library to look for on the search path.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    *error = dlerror();
    return std::nullopt;
  }
  PluginModule module;
  module.getClassObject_ = reinterpret_cast<GetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
  module.canUnloadNow_ = reinterpret_cast<PlainFunction>(dlsym(handle, "DllCanUnloadNow"));
  module.registerServer_ = reinterpret_cast<PlainFunction>(dlsym(handle, "DllRegisterServer"));
  module.unregisterServer_ = reinterpret_cast<PlainFunction>(dlsym(handle, "DllUnregisterServer"));
  if (!module.getClassObject_ || !module.canUnloadNow_ || !module.registerServer_ || !module.unregisterServer_) {
    *error = path + " lacks the exports of a parser plug-in";
    return std::nullopt;
  }
  return module;
}

HRESULT PluginModule::CreateParser(ComPtr<IMediaParser>* parser) const {
  ComPtr<IClassFactory> factory;
  HRESULT result = getClassObject_(CLSID_Mp4Parser, IID_IClassFactory, factory.PutVoid());
  if (FAILED(result)) return result;
  if (!factory) return E_POINTER;
  result = factory->CreateInstance(nullptr, IID_IMediaParser, parser->PutVoid());
  if (SUCCEEDED(result) && !*parser) return E_POINTER;
  return result;
}
