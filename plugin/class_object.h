// What DllGetClassObject and DllCanUnloadNow answer.
#pragma once

#include "platform/win_types.h"

// The parser's class factory asked for `iid`. The factory is made on the first
// request and kept for the module's lifetime.
HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object);
// S_OK when no object of the module lives and no factory lock is held.
HRESULT CanUnloadNow();
