/*
 * Finds the module beside the test program and checks its registration straight from the registry.
 * The Expect functions go through ReadText and KeyExists and compare with the constants in the
 * header and with ModuleFullPath. Nothing here writes to the registry, so a test must register or
 * unregister first.
 */
#include "tests/windows/system_registry.h"

#include <gtest/gtest.h>

namespace windowstest {

std::wstring ModulePath() {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, length);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"ostrel_mp4.dll";
}

std::wstring ModuleFullPath() {
  wchar_t fullPath[MAX_PATH];
  const DWORD length = GetFullPathNameW(ModulePath().c_str(), MAX_PATH, fullPath, nullptr);
  return std::wstring(fullPath, length);
}

std::optional<std::wstring> ReadText(HKEY root, const wchar_t* keyPath, const wchar_t* valueName) {
  wchar_t data[1024];
  DWORD size = sizeof data;
  DWORD type = REG_NONE;
  // size counts bytes, not characters. RegGetValueW ends the text with a null, so data can be read
  // as a C string below.
  if (RegGetValueW(root, keyPath, valueName, RRF_RT_REG_SZ, &type, data, &size) != ERROR_SUCCESS) return std::nullopt;
  return std::wstring(data);
}

bool KeyExists(HKEY root, const wchar_t* keyPath) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void ExpectClassRegistered() {
  const std::optional<std::wstring> server = ReadText(HKEY_CLASSES_ROOT, kServerKey, nullptr);
  // A failed ASSERT leaves only this function; the calling test goes on.
  ASSERT_TRUE(server);
  // Case is ignored, as in Windows paths.
  EXPECT_EQ(CompareStringOrdinal(server->c_str(), -1, ModuleFullPath().c_str(), -1, TRUE), CSTR_EQUAL);
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, kServerKey, L"ThreadingModel"), std::wstring(L"Both"));
  EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, kClassKey, nullptr), std::wstring(L"Ostrel MP4 Parser"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, (std::wstring(kClassKey) + L"\\Programmable").c_str()));
}

void ExpectSignatureValues() {
  for (const Signature& signature : kSignatures)
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, kHostKey, signature.name), std::wstring(signature.data)) << signature.name;
}

void ExpectNoSignatureValues() {
  for (const Signature& signature : kSignatures)
    EXPECT_FALSE(ReadText(HKEY_LOCAL_MACHINE, kHostKey, signature.name)) << signature.name;
}

}  // namespace windowstest
