// Critical sections are recursive and exclude other threads; interlocked
// counts are atomic.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/win32.h"

namespace {

// Tries the section from a fresh thread, since the owner would simply re-enter it and prove
// nothing. A successful entry is undone on the thread that made it, so the probe leaves the
// section as it found it. join() comes before the read of entered, so the result is complete and
// free of a race.
bool OtherThreadCanEnter(CRITICAL_SECTION* section) {
  bool entered = false;
  std::thread other([&] {
    entered = TryEnterCriticalSection(section) != 0;
    if (entered) LeaveCriticalSection(section);
  });
  other.join();
  return entered;
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION section;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&section, 4000));
  EnterCriticalSection(&section);
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  EXPECT_FALSE(OtherThreadCanEnter(&section));
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  // Two of the three levels are released, so the section is still owned; only the third leave
  // frees it.
  EXPECT_FALSE(OtherThreadCanEnter(&section));
  LeaveCriticalSection(&section);
  EXPECT_TRUE(OtherThreadCanEnter(&section));
  DeleteCriticalSection(&section);
}

TEST(CriticalSection, SerialisesUpdatesFromManyThreads) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  constexpr int kThreads = 8, kRounds = 20000;
  long total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        EnterCriticalSection(&section);
        // A plain read, add and write: without mutual exclusion, threads would overwrite each
        // other's result and total would fall short of 8 * 20000 = 160000.
        total = total + 1;
        LeaveCriticalSection(&section);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(total, long{kThreads} * kRounds);
  DeleteCriticalSection(&section);
}

TEST(Interlocked, CountsAtomicallyAndReturnsTheNewValue) {
  volatile LONG count = 0;
  EXPECT_EQ(InterlockedIncrement(&count), 1);
  EXPECT_EQ(InterlockedDecrement(&count), 0);
  // Leaves the count at -1, which is where the threads below start.
  EXPECT_EQ(InterlockedDecrement(&count), -1);
  constexpr int kThreads = 8, kRounds = 50000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        InterlockedIncrement(&count);
        InterlockedIncrement(&count);
        InterlockedDecrement(&count);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Each round nets +1, so the count ends at -1 + 8 * 50000 = 399999.
  EXPECT_EQ(count, kThreads * kRounds - 1);
}

}  // namespace
