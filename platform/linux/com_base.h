// COM-layout interfaces: structs of pure virtual functions without a virtual
// destructor, so that slot N of the vtable is the Nth declared function.
#pragma once

#include "platform/win_types.h"

// Declares the COM interfaces and their identifiers as a binary contract. Each interface derives
// singly from IUnknown, so its own functions follow the three inherited slots: counting from zero,
// CreateInstance is slot 3 and LockServer slot 4 of IClassFactory. Reordering, inserting or
// removing a function would make callers built against the old layout call the wrong slot.
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

struct IErrorLog : IUnknown {
  virtual HRESULT AddError(LPCWSTR propertyName, void* excepInfo) = 0;
};

struct IPropertyBag : IUnknown {
  virtual HRESULT Read(LPCWSTR propertyName, VARIANT* value, IErrorLog* errorLog) = 0;
  virtual HRESULT Write(LPCWSTR propertyName, VARIANT* value) = 0;
};

struct IEnumUnknown : IUnknown {
  virtual HRESULT Next(ULONG count, IUnknown** items, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumUnknown** copy) = 0;
};

// The standard identifiers.
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// Interfaces are matched by comparing the whole identifier, so a single changed digit makes a
// QueryInterface for it miss.
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IEnumUnknown = {0x00000100, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPropertyBag = {0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr IID IID_IErrorLog = {0x3127CA40, 0x446E, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
