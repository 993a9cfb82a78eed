// The four entry points of the in-process server.
#include "platform/win_types.h"
#include "plugin/class_object.h"
#include "plugin/registration.h"

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

MODULE_EXPORT HRESULT DllRegisterServer() { return RegisterServer(); }

MODULE_EXPORT HRESULT DllUnregisterServer() { return UnregisterServer(); }

MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return GetClassObject(clsid, iid, object);
}

MODULE_EXPORT HRESULT DllCanUnloadNow() { return CanUnloadNow(); }
