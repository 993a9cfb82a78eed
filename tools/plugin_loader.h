// The plug-in module, loaded by the system's loader and reached only through
// its four exports, as a media host reaches it.
#pragma once

#include <optional>
#include <string>

#include "host/host_interfaces.h"
#include "hostkit/com_ptr.h"

class PluginModule {
 public:
  // The module built beside this executable.
  static std::string DefaultPath();
  // Loads the module at `path`; on failure returns nothing and sets `error`.
  static std::optional<PluginModule> Load(const std::string& path, std::string* error);

  // A new parser object, from the class factory that DllGetClassObject gives.
  HRESULT CreateParser(hostkit::ComPtr<IMediaParser>* parser) const;
  HRESULT Register() const { return registerServer_(); }
  HRESULT Unregister() const { return unregisterServer_(); }
  HRESULT CanUnloadNow() const { return canUnloadNow_(); }

 private:
  using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);
  using PlainFunction = HRESULT (*)();

  GetClassObjectFunction getClassObject_ = nullptr;
  PlainFunction canUnloadNow_ = nullptr;
  PlainFunction registerServer_ = nullptr;
  PlainFunction unregisterServer_ = nullptr;
};
