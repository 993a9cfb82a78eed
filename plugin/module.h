// The plug-in module's lock count: every live object and every class-factory
// lock holds one, and the module may be unloaded only at zero.
#pragma once

#include <cstdint>

void LockModule();
void UnlockModule();
long ModuleLockCount();
