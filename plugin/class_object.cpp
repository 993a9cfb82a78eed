#include "plugin/class_object.h"

#include <mutex>

#include "platform/com_support.h"
#include "plugin/class_id.h"
#include "plugin/module.h"
#include "plugin/parser_factory.h"

namespace {

using Mp4ParserFactory = ComClassFactory<CreateMp4Parser, LockModule, UnlockModule>;

// The module's reference on its one class factory, dropped when the module
// goes away.
class CachedFactory {
 public:
  CachedFactory() = default;
  CachedFactory(const CachedFactory&) = delete;
  CachedFactory& operator=(const CachedFactory&) = delete;
  ~CachedFactory() {
    if (factory_) factory_->Release();
  }

  // The factory without a reference of its own, made on the first call.
  HRESULT Get(IClassFactory** factory) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!factory_) {
      const HRESULT hr = CreateComObject<Mp4ParserFactory>(nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory_));
      if (FAILED(hr)) return hr;
    }
    *factory = factory_;
    return S_OK;
  }

 private:
  std::mutex mutex_;
  IClassFactory* factory_ = nullptr;
};

CachedFactory g_factory;

}  // namespace

HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_Mp4Parser) return CLASS_E_CLASSNOTAVAILABLE;
  IClassFactory* factory = nullptr;
  const HRESULT hr = g_factory.Get(&factory);
  if (FAILED(hr)) return hr;
  return factory->QueryInterface(iid, object);
}

HRESULT CanUnloadNow() { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }
