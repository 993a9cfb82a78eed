// The COM support layer's module-level parts that Windows itself lacks: the
// class factory and the processing of registry scripts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/com_object.h"
#include "platform/win32.h"

// Creates an object alone or as the inner object of an aggregate.
using ComCreateFunction = HRESULT (*)(IUnknown* outer, REFIID iid, void** object);
using ModuleLockFunction = void (*)();

// The class factory of one class: CreateInstance hands over to `Create` under
// the aggregation rule (an outer unknown may ask only for IID_IUnknown), and
// LockServer holds the module through `Lock`/`Unlock`. The factory's own
// references do not hold the module; a host that keeps it calls LockServer.
template <ComCreateFunction Create, ModuleLockFunction Lock, ModuleLockFunction Unlock>
class ComClassFactory final : public ComObjectRoot, public IClassFactory {
 public:
  explicit ComClassFactory(IUnknown* outer) : ComObjectRoot(outer) {}
  COM_DELEGATING_UNKNOWN()
  HRESULT Initialize() { return S_OK; }

  void* FindInterface(REFIID iid) override {
    return iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
  }

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    return Create(outer, iid, object);
  }

  HRESULT LockServer(BOOL lock) override {
    lock ? Lock() : Unlock();
    return S_OK;
  }
};

// Applies a registry script (UTF-8, the usual registrar form) to the registry:
//
//   HKCR
//   {
//     NoRemove CLSID
//     {
//       ForceRemove {...} = s 'Friendly name'
//       {
//         InprocServer32 = s '%MODULE%'
//         {
//           val ThreadingModel = s 'Both'
//         }
//       }
//     }
//   }
//
// Roots are HKCR, HKCU and HKLM (or their long names). A key may carry a
// default value (`= s 'text'`), named values (`val Name = s 'text'`) and
// subkeys; strings are in single quotes, '' standing for one quote. %MODULE%
// is replaced by `modulePath` and %% by %; any other %NAME% is an error.
//
// Registration writes every key and value; a ForceRemove key is first deleted
// with everything beneath it. When a step fails, what the script describes is
// removed again and the failure returned. Unregistration deletes ForceRemove
// keys whole; for other keys it removes the script's named values and subkeys
// and then the key itself, unless the key is NoRemove or still holds subkeys
// that are not the script's. Missing keys and values count as removed.
// A script that does not parse gives E_FAIL and touches nothing.
PLATFORM_API HRESULT ProcessRegistryScript(const char* script, size_t length, const char* modulePath,
                                           bool registering);
