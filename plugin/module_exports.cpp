// The four entry points of the in-process server.
#include "platform/win_types.h"
#include "plugin/class_object.h"
#include "plugin/registration.h"
#include "plugin/registry_script.h"

#if defined(_WIN32)
// ostrel_mp4.def names the exports.
#define MODULE_EXPORT extern "C"

// The module's handle is what registration finds its resource and path through.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void* /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    KeepModuleInstance(instance);
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}
#else
#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

MODULE_EXPORT HRESULT DllRegisterServer() { return RegisterServer(); }

MODULE_EXPORT HRESULT DllUnregisterServer() { return UnregisterServer(); }

MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return GetClassObject(clsid, iid, object);
}

MODULE_EXPORT HRESULT DllCanUnloadNow() { return CanUnloadNow(); }
