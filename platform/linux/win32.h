// Win32 calls the system relies on: critical sections, atomic counts, code
// pages, the thread locale and the registry.
#pragma once

#include "platform/win_types.h"

// Critical sections are recursive, like the real ones. The storage is opaque.
struct CRITICAL_SECTION {
  alignas(8) unsigned char opaque[64];
};

PLATFORM_API BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD spinCount);
PLATFORM_API void InitializeCriticalSection(CRITICAL_SECTION* section);
PLATFORM_API void EnterCriticalSection(CRITICAL_SECTION* section);
// Takes the section if it is free or already held by this thread.
PLATFORM_API BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
PLATFORM_API void LeaveCriticalSection(CRITICAL_SECTION* section);
PLATFORM_API void DeleteCriticalSection(CRITICAL_SECTION* section);

PLATFORM_API LONG InterlockedIncrement(volatile LONG* value);
PLATFORM_API LONG InterlockedDecrement(volatile LONG* value);

// The calling thread's error code, set by calls that report failure with a
// plain 0 (the code-page conversions, SetThreadLocale).
PLATFORM_API DWORD GetLastError();
PLATFORM_API void SetLastError(DWORD error);

// Code pages.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;
constexpr UINT CP_WINDOWS_1252 = 1252;
// MultiByteToWideChar: fail with ERROR_NO_UNICODE_TRANSLATION on ill-formed UTF-8.
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;

PLATFORM_API int MultiByteToWideChar(UINT codePage, DWORD flags, const char* source, int sourceLength,
                                     WCHAR* destination, int destinationLength);
PLATFORM_API int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* source, int sourceLength,
                                     char* destination, int destinationLength, const char* defaultChar,
                                     BOOL* usedDefaultChar);
// The system ANSI code page (65001 unless a host or test sets another).
PLATFORM_API UINT GetACP();
// Stand-in only: lets a host or test choose the system ANSI code page (1252 or 65001).
PLATFORM_API BOOL PlatformSetSystemCodePage(UINT codePage);

// Thread locale. The thread ANSI code page follows it (1252 for Western
// European locales, else the system code page).
constexpr LCID LOCALE_SYSTEM_DEFAULT = 2048;
PLATFORM_API LCID GetThreadLocale();
PLATFORM_API BOOL SetThreadLocale(LCID locale);
// The ANSI code page of the running thread, as CP_THREAD_ACP resolves it.
PLATFORM_API UINT PlatformThreadCodePage();

// Registry.
struct HKEY__;
using HKEY = HKEY__*;
using REGSAM = uint32_t;
using LSTATUS = LONG;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
constexpr LSTATUS ERROR_OUTOFMEMORY = 14;
constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
constexpr LSTATUS ERROR_INSUFFICIENT_BUFFER = 122;
constexpr LSTATUS ERROR_MORE_DATA = 234;
constexpr LSTATUS ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr LSTATUS ERROR_NO_MORE_ITEMS = 259;
constexpr LSTATUS ERROR_KEY_DELETED = 1018;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

inline HRESULT HRESULT_FROM_WIN32(LSTATUS status) {
  return status <= 0 ? static_cast<HRESULT>(status)
                     : static_cast<HRESULT>((static_cast<uint32_t>(status) & 0xFFFF) | 0x80070000u);
}

PLATFORM_API LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR className, DWORD options,
                                     REGSAM access, void* security, HKEY* result, DWORD* disposition);
PLATFORM_API LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result);
PLATFORM_API LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                    DWORD dataLength);
PLATFORM_API LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                                      DWORD* dataLength);
PLATFORM_API LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
PLATFORM_API LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Deletes a key with everything beneath it.
PLATFORM_API LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);
PLATFORM_API LSTATUS RegCloseKey(HKEY key);

// Stand-in only: the in-process registry store.
// Loads (replacing the store) from, or saves it to, a file the host names.
PLATFORM_API BOOL PlatformRegistryLoad(const char* path);
PLATFORM_API BOOL PlatformRegistrySave(const char* path);
PLATFORM_API void PlatformRegistryClear();
// Makes the next call of the named registry function (for example
// "RegSetValueExW") fail with the given status, after `skip` successful calls;
// an empty or null name clears the fault.
PLATFORM_API void PlatformRegistryFailCall(const char* functionName, unsigned skip, LSTATUS status);
