/*
 * Keeps the module's lock count in one atomic shared by all threads.
 */
#include "plugin/module.h"

#include <atomic>

namespace {
std::atomic<long> g_lockCount{0};
}

void LockModule() { g_lockCount.fetch_add(1, std::memory_order_relaxed); }
void UnlockModule() { g_lockCount.fetch_sub(1, std::memory_order_acq_rel); }
// Acquire pairs with the release in UnlockModule.
long ModuleLockCount() { return g_lockCount.load(std::memory_order_acquire); }
