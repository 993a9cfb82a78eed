#include "plugin/registration.h"

#include <string>

#include "platform/win32.h"
#include "plugin/class_id.h"
#include "plugin/registry_script.h"

namespace {

constexpr WCHAR kHostKey[] = WIDE("Software\\OstrelVantro\\Input");

// Each value: a mask and a pattern over the file's first eight bytes read as
// one big-endian number (the mask keeps the first box's type), then the class.
struct SignatureValue {
  const WCHAR* name;
  const WCHAR* data;
};

constexpr SignatureValue kSignatures[] = {
    {WIDE("mp4.1"), WIDE("00000000ffffffff,0000000066747970,") OSTREL_MP4_CLSID_TEXT},  // "ftyp"
    {WIDE("mp4.2"), WIDE("00000000ffffffff,000000006d6f6f76,") OSTREL_MP4_CLSID_TEXT},  // "moov"
    {WIDE("mp4.3"), WIDE("00000000ffffffff,000000006d646174,") OSTREL_MP4_CLSID_TEXT},  // "mdat"
};

HRESULT WriteSignature(const SignatureValue& signature) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kHostKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return E_FAIL;
  // REG_SZ data: the text and its terminator, in bytes.
  const auto bytes = static_cast<DWORD>((std::char_traits<WCHAR>::length(signature.data) + 1) * sizeof(WCHAR));
  const LSTATUS status =
      RegSetValueExW(key, signature.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(signature.data), bytes);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? S_OK : E_FAIL;
}

HRESULT DeleteSignature(const SignatureValue& signature) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kHostKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return E_FAIL;
  const LSTATUS status = RegDeleteValueW(key, signature.name);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? S_OK : E_FAIL;
}

// Values that are already gone are no failure here.
void DeleteSignatures() {
  for (const SignatureValue& signature : kSignatures) DeleteSignature(signature);
}

// The registry script is processed under the system default locale, so that
// the locale of the calling thread does not change how it is read.
HRESULT UpdateClassRegistration(bool registering) {
  const LCID previous = GetThreadLocale();
  SetThreadLocale(LOCALE_SYSTEM_DEFAULT);
  const HRESULT result = UpdateRegistryFromModuleScript(registering);
  SetThreadLocale(previous);
  return result;
}

}  // namespace

HRESULT RegisterServer() {
  HRESULT result = S_OK;
  for (const SignatureValue& signature : kSignatures) {
    result = WriteSignature(signature);
    if (FAILED(result)) break;
  }
  if (SUCCEEDED(result)) result = UpdateClassRegistration(true);
  // The host must never be told about a class that is not registered.
  if (FAILED(result)) DeleteSignatures();
  return result;
}

HRESULT UnregisterServer() {
  DeleteSignatures();
  return UpdateClassRegistration(false);
}
