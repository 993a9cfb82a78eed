// The registration of the module in the system's registry, as the Windows
// tests read it: the class keys under HKEY_CLASSES_ROOT and the signature
// values under HKLM\Software\OstrelVantro\Input.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "plugin/class_id.h"

namespace windowstest {

inline constexpr wchar_t kClassKey[] = L"CLSID\\" OSTREL_MP4_CLSID_TEXT;
inline constexpr wchar_t kServerKey[] = L"CLSID\\" OSTREL_MP4_CLSID_TEXT L"\\InprocServer32";
inline constexpr wchar_t kHostKey[] = L"Software\\OstrelVantro\\Input";

struct Signature {
  const wchar_t* name;
  const wchar_t* data;
};
inline constexpr Signature kSignatures[] = {
    {L"mp4.1", L"00000000ffffffff,0000000066747970," OSTREL_MP4_CLSID_TEXT},
    {L"mp4.2", L"00000000ffffffff,000000006d6f6f76," OSTREL_MP4_CLSID_TEXT},
    {L"mp4.3", L"00000000ffffffff,000000006d646174," OSTREL_MP4_CLSID_TEXT},
};

// The module built beside this test program.
std::wstring ModulePath();
// The module's full Windows path, as registration writes it.
std::wstring ModuleFullPath();

// The text of a REG_SZ value (null name: the default value), or nothing.
std::optional<std::wstring> ReadText(HKEY root, const wchar_t* keyPath, const wchar_t* valueName);
bool KeyExists(HKEY root, const wchar_t* keyPath);

// The class keys as registration writes them: the server's path, its
// threading model, the class name and Programmable.
void ExpectClassRegistered();
void ExpectSignatureValues();
void ExpectNoSignatureValues();

}  // namespace windowstest
