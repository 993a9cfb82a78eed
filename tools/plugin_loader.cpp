/*
 * Loads the plug-in, resolves its exports into function pointers and creates parsers through its
 * class factory. Load hands out a module only with all four pointers set, which is why the other
 * methods call them without a null check.
 */
#include "tools/plugin_loader.h"

#include "plugin/class_id.h"
#include "tools/system_module.h"

std::string PluginModule::DefaultPath() { return PathBesideProgram(kPluginFileName); }

std::optional<PluginModule> PluginModule::Load(const std::string& path, std::string* error) {
  void* handle = LoadSystemModule(path, error);
  if (!handle) return std::nullopt;
  PluginModule module;
  module.getClassObject_ = reinterpret_cast<GetClassObjectFunction>(FindModuleExport(handle, "DllGetClassObject"));
  module.canUnloadNow_ = reinterpret_cast<PlainFunction>(FindModuleExport(handle, "DllCanUnloadNow"));
  module.registerServer_ = reinterpret_cast<PlainFunction>(FindModuleExport(handle, "DllRegisterServer"));
  module.unregisterServer_ = reinterpret_cast<PlainFunction>(FindModuleExport(handle, "DllUnregisterServer"));
  // A library lacking even one export is rejected, although a given command may not use them all.
  if (!module.getClassObject_ || !module.canUnloadNow_ || !module.registerServer_ || !module.unregisterServer_) {
    *error = path + " lacks the exports of a parser plug-in";
    return std::nullopt;
  }
  return module;
}

HRESULT PluginModule::CreateParser(hostkit::ComPtr<IMediaParser>* parser) const {
  hostkit::ComPtr<IClassFactory> factory;
  // Standard COM creation in two steps: the export gives the class factory, and the factory makes
  // the parser.
  HRESULT result = getClassObject_(CLSID_Mp4Parser, IID_IClassFactory, factory.PutVoid());
  if (FAILED(result)) return result;
  if (!factory) return E_POINTER;
  result = factory->CreateInstance(nullptr, IID_IMediaParser, parser->PutVoid());
  // A success code without an object becomes E_POINTER, so callers need to test only the result.
  if (SUCCEEDED(result) && !*parser) return E_POINTER;
  return result;
}
