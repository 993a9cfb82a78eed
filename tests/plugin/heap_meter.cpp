/*
 * Counts the heap bytes the test program holds and the highest level they reach. Allocations
 * arrive through the sanitizer runtime's hooks or, without one, through replacements for the C
 * allocation functions; both feed Grow and Shrink, which update counters shared by all threads. A
 * test calls ResetHeapPeak, runs the code to be measured, and then reads HeapPeakSinceReset.
 */
#include "tests/plugin/heap_meter.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OSTREL_SANITIZER_RUNTIME 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang answers through __has_feature. The check is nested because a preprocessor without it could
// not parse the call, even behind a defined().
#define OSTREL_SANITIZER_RUNTIME 1
#endif
#endif

namespace {

// Signed, because a block allocated before the hooks were installed is subtracted when freed
// without ever having been added.
std::atomic<int64_t> g_held{0};
std::atomic<int64_t> g_peak{0};
std::atomic<int64_t> g_base{0};

// Runs inside malloc, so it must not allocate. A failed exchange reloads peak, and the loop ends
// once this level or a higher one is recorded.
void Grow(size_t bytes) {
  const int64_t now =
      g_held.fetch_add(static_cast<int64_t>(bytes), std::memory_order_relaxed) + static_cast<int64_t>(bytes);
  int64_t peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void Shrink(size_t bytes) { g_held.fetch_sub(static_cast<int64_t>(bytes), std::memory_order_relaxed); }

}  // namespace

#ifdef OSTREL_SANITIZER_RUNTIME

extern "C" {
// The sanitizer runtimes' allocator interface (GCC ships no header for it).
size_t __sanitizer_get_allocated_size(const volatile void* pointer);
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                              void (*onFree)(const volatile void*));
}

namespace {

void OnMalloc(const volatile void*, size_t size) { Grow(size); }
void OnFree(const volatile void* pointer) {
  if (pointer) Shrink(__sanitizer_get_allocated_size(pointer));
}

// Initialized for its side effect: the hooks go in during static initialization, before main.
const int g_hooksInstalled = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);

}  // namespace

#else

#include <malloc.h>

#include <cerrno>

#if defined(_WIN32)
// The test program is linked with --wrap for the C allocation functions
// (tests/CMakeLists.txt): the calls of its own code and of the static runtime
// come to the __wrap_ functions below, and go on to the C runtime's own.
extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* pointer, size_t size);
void __real_free(void* pointer);
}

namespace {
size_t UsableSize(void* pointer) { return _msize(pointer); }
}  // namespace
#else
// The C library's own allocator, which the replacements below count and call.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {
// May exceed the size asked for, but gives the same figure at allocation and release, so the two
// cancel out.
size_t UsableSize(void* pointer) { return malloc_usable_size(pointer); }
}  // namespace
#endif

namespace {

void* Counted(void* pointer) {
  if (pointer) Grow(UsableSize(pointer));
  return pointer;
}

void Released(void* pointer, void (*release)(void*)) {
  if (!pointer) return;
  // The size has to be read before the release, while the block still exists.
  Shrink(UsableSize(pointer));
  release(pointer);
}

void* Reallocated(void* pointer, size_t size, void* (*reallocate)(void*, size_t)) {
  const size_t before = pointer ? UsableSize(pointer) : 0;
  void* moved = reallocate(pointer, size);
  // A failed growth leaves the block as it was; a size of 0 frees it.
  if (!moved && size != 0) return nullptr;
  // Shrinking first keeps the old and new sizes from being counted together: going from 100 to 300
  // bytes raises the level by 200 and never shows 400.
  Shrink(before);
  return Counted(moved);
}

}  // namespace

extern "C" {

#if defined(_WIN32)
void* __wrap_malloc(size_t size) { return Counted(__real_malloc(size)); }
void* __wrap_calloc(size_t count, size_t size) { return Counted(__real_calloc(count, size)); }
void __wrap_free(void* pointer) { Released(pointer, __real_free); }
void* __wrap_realloc(void* pointer, size_t size) { return Reallocated(pointer, size, __real_realloc); }
#else
void* malloc(size_t size) { return Counted(__libc_malloc(size)); }
void* calloc(size_t count, size_t size) { return Counted(__libc_calloc(count, size)); }
void* memalign(size_t alignment, size_t size) { return Counted(__libc_memalign(alignment, size)); }
// Goes through memalign, which does the counting, so the block is counted once.
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
void* valloc(size_t size) { return memalign(4096, size); }

int posix_memalign(void** result, size_t alignment, size_t size) {
  // A power of two shares no bit with the number below it; 24 & 23 is 16, so 24 is refused. On
  // failure *result stays untouched.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* pointer = memalign(alignment, size);
  if (!pointer) return ENOMEM;
  *result = pointer;
  return 0;
}

void free(void* pointer) { Released(pointer, __libc_free); }
void* realloc(void* pointer, size_t size) { return Reallocated(pointer, size, __libc_realloc); }
#endif

}  // extern "C"

#endif

namespace mp4test {

// Base and peak start out equal, so the figure is 0 until the level rises. It is exact only if no
// other thread allocates during the reset.
void ResetHeapPeak() {
  const int64_t held = g_held.load(std::memory_order_relaxed);
  g_base.store(held, std::memory_order_relaxed);
  g_peak.store(held, std::memory_order_relaxed);
}

uint64_t HeapPeakSinceReset() {
  const int64_t above = g_peak.load(std::memory_order_relaxed) - g_base.load(std::memory_order_relaxed);
  return above > 0 ? static_cast<uint64_t>(above) : 0;
}

bool AddressSpaceCapUsable() {
#if defined(OSTREL_SANITIZER_RUNTIME) || defined(_WIN32)
  // Sanitizers reserve huge address ranges for their shadow memory, which a cap on address space
  // would refuse.
  return false;
#else
  return true;
#endif
}

}  // namespace mp4test
