// Critical sections (a recursive mutex built in the caller's storage) and
// atomic counts.
#include <mutex>
#include <new>

#include "platform/win32.h"

namespace {

// Runs the Windows lock and counter calls on standard C++ and compiler primitives. Initialization
// constructs a mutex inside the caller's structure, the enter and leave calls reach it through
// MutexOf, and deletion destroys it in place. A section must therefore be initialized before any
// other call and deleted only once no thread holds it.
static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION::opaque),
              "the mutex fits the critical section storage");
static_assert(alignof(std::recursive_mutex) <= alignof(CRITICAL_SECTION),
              "the critical section storage is aligned for the mutex");

std::recursive_mutex& MutexOf(CRITICAL_SECTION* section) {
  return *std::launder(reinterpret_cast<std::recursive_mutex*>(section->opaque));
}

}  // namespace

PLATFORM_API BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD /*spinCount*/) {
  // Placement new allocates nothing; the caller keeps ownership of the memory.
  new (section->opaque) std::recursive_mutex();
  return 1;
}

PLATFORM_API void InitializeCriticalSection(CRITICAL_SECTION* section) {
  InitializeCriticalSectionAndSpinCount(section, 0);
}

PLATFORM_API void EnterCriticalSection(CRITICAL_SECTION* section) { MutexOf(section).lock(); }

PLATFORM_API BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) { return MutexOf(section).try_lock() ? 1 : 0; }

PLATFORM_API void LeaveCriticalSection(CRITICAL_SECTION* section) { MutexOf(section).unlock(); }

PLATFORM_API void DeleteCriticalSection(CRITICAL_SECTION* section) {
  using Mutex = std::recursive_mutex;
  MutexOf(section).~Mutex();
}

// Returns the count after the change, as InterlockedDecrement does, so a drop from 1 to 0 returns
// 0.
PLATFORM_API LONG InterlockedIncrement(volatile LONG* value) {
  return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

PLATFORM_API LONG InterlockedDecrement(volatile LONG* value) {
  return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
