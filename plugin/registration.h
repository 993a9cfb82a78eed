// Registration of the module: the host's signature values under
// HKEY_LOCAL_MACHINE and the class through the registry script.
#pragma once

#include "platform/win_types.h"

// The class registration's result on success, else the first failure; a
// failure leaves none of the signature values behind.
HRESULT RegisterServer();
// Deletes the signature values (missing ones are fine) and returns the result
// of the class unregistration.
HRESULT UnregisterServer();
