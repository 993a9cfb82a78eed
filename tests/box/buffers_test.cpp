/*
 * Checks the reference-counted byte block, the growable byte buffer and the growable record array
 * through their observable state: counts, lengths, capacities and the memory layout hosts read.
 * The array tests append records that tally themselves in static counters, so a lost destructor or
 * a surplus move shows up as a wrong number. Those counters are shared across tests: the live
 * count has to be back at 0 when a test ends, while the move count is zeroed just before each
 * measurement. Two helpers append records and report the capacities passed through or the moves
 * spent, and the growth tests compare these with the two growth rules.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "box/growable_array.h"
#include "box/shared_bytes.h"
#include "host/host_interfaces.h"

namespace {

TEST(SharedBytes, OneAllocationOfCountLengthAndBytes) {
  SharedBytes* bytes = SharedBytesCreateCopy("abcde", 5);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes->refCount, 1u);
  EXPECT_EQ(bytes->length, 5u);
  // Hosts read titles in place: the bytes follow the 8-byte header.
  EXPECT_EQ(bytes->Data(), reinterpret_cast<uint8_t*>(bytes) + 8);
  EXPECT_EQ(0, std::memcmp(bytes->Data(), "abcde", 5));
  // The host's struct is laid over the very same pointer, so the length and the bytes must sit
  // where HostTitleBytes expects them. Adding or reordering a header field in SharedBytes breaks
  // this view.
  const auto* host = reinterpret_cast<const HostTitleBytes*>(bytes);
  EXPECT_EQ(host->length, 5u);
  EXPECT_EQ(0, std::memcmp(host->Bytes(), "abcde", 5));
  // The raw pointer has no owner object, so the count of 1 from creation has to be given back by
  // hand.
  SharedBytesRelease(bytes);
}

TEST(SharedBytes, ReferencesCountAndAssignmentMovesTheCount) {
  // Adopt takes over the count of 1 that creation gave, without adding one. An adopting reference
  // that added its own would show 2 here and leak the block.
  SharedBytesRef a = SharedBytesRef::Adopt(SharedBytesCreate(3));
  SharedBytesRef b = SharedBytesRef::Adopt(SharedBytesCreateCopy("xy", 2));
  ASSERT_NE(a.Get(), nullptr);
  EXPECT_EQ(a.Get()->refCount, 1u);
  SharedBytesRef c = a;
  EXPECT_EQ(a.Get()->refCount, 2u);
  SharedBytes* second = b.Get();
  SharedBytesAddRef(second);  // keep it alive to watch its count
  // Assignment lets go of the first block, whose count falls from 2 to 1, and joins the second,
  // now held by b, by the extra reference and by c: 3 in total.
  c = b;
  EXPECT_EQ(a.Get()->refCount, 1u);
  EXPECT_EQ(second->refCount, 3u);
  c.Reset();
  b.Reset();
  EXPECT_EQ(second->refCount, 1u);
  SharedBytesRelease(second);
  // Moving hands the reference over: c was empty after its Reset, a becomes null, and the count
  // stays 1.
  c = std::move(a);
  EXPECT_EQ(a.Get(), nullptr);
  EXPECT_EQ(c.Get()->refCount, 1u);
  // With a count of 1, an assignment that released the old block before taking the new one would
  // free it here.
  c = c;  // self-assignment keeps the one reference
  EXPECT_EQ(c.Get()->refCount, 1u);
}

// An absent reference has no block at all, while the zero-length one has a block whose length is
// 0. Callers can ask Empty without telling the two apart, and Length and Data work without a
// block, giving 0 and null.
TEST(SharedBytes, AbsentAndZeroLengthAreBothEmpty) {
  SharedBytesRef absent;
  SharedBytesRef zero = SharedBytesRef::Adopt(SharedBytesCreate(0));
  SharedBytesRef one = SharedBytesRef::Adopt(SharedBytesCreateCopy("a", 1));
  EXPECT_TRUE(absent.Empty());
  EXPECT_EQ(absent.Length(), 0u);
  EXPECT_EQ(absent.Data(), nullptr);
  EXPECT_TRUE(zero.Empty());
  EXPECT_FALSE(one.Empty());
  EXPECT_EQ(one.Length(), 1u);
}

TEST(ByteBuffer, ReserveCreatesAndGrowsExactly) {
  ByteBufferRef buffer;
  EXPECT_EQ(buffer.Get(), nullptr);
  // Reserving 0 bytes still creates the counted buffer object but no storage, so Get is non-null
  // while Data stays null.
  ASSERT_TRUE(buffer.Reserve(0));
  ASSERT_NE(buffer.Get(), nullptr);
  EXPECT_EQ(buffer.Get()->refCount, 1u);
  EXPECT_EQ(buffer.Length(), 0u);
  EXPECT_EQ(buffer.Capacity(), 0u);
  EXPECT_EQ(buffer.Data(), nullptr);
  ASSERT_TRUE(buffer.Reserve(2048));
  EXPECT_EQ(buffer.Capacity(), 2048u);
  ASSERT_TRUE(buffer.Reserve(100));  // never shrinks
  EXPECT_EQ(buffer.Capacity(), 2048u);
  EXPECT_EQ(buffer.Length(), 0u);
}

// Capacity follows the length with no slack: 3 bytes give 3, and 2 more give 5. Appending null
// with a length of 0 succeeds and changes nothing.
TEST(ByteBuffer, AppendGrowsToExactlyWhatIsUsed) {
  ByteBufferRef buffer;
  ASSERT_TRUE(buffer.Append("abc", 3));
  EXPECT_EQ(buffer.Capacity(), 3u);
  ASSERT_TRUE(buffer.Append("de", 2));
  EXPECT_EQ(buffer.Capacity(), 5u);
  EXPECT_EQ(buffer.Length(), 5u);
  EXPECT_EQ(0, std::memcmp(buffer.Data(), "abcde", 5));
  ASSERT_TRUE(buffer.Append(nullptr, 0));
  EXPECT_EQ(buffer.Capacity(), 5u);
}

TEST(ByteBuffer, AppendRefusesALengthPastFourGigabytes) {
  ByteBufferRef buffer;
  ASSERT_TRUE(buffer.Append("abc", 3));
  // 3 + (UINT32_MAX - 2) is 2^32, one more than 32 bits hold, and would wrap to 0. The source is a
  // tiny literal, so the refusal has to come before any byte is copied.
  EXPECT_FALSE(buffer.Append("x", UINT32_MAX - 2));
  EXPECT_EQ(buffer.Length(), 3u);
}

TEST(ByteBuffer, SharedReferencesKeepTheStorage) {
  ByteBufferRef a;
  ASSERT_TRUE(a.Append("abc", 3));
  ByteBufferRef b = a;
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_EQ(a.Get()->refCount, 2u);
  // Dropping the first reference lowers the count to 1 and must not free the bytes that b still
  // reads.
  a.Reset();
  EXPECT_EQ(b.Get()->refCount, 1u);
  EXPECT_EQ(0, std::memcmp(b.Data(), "abc", 3));
}

// A record that counts its live copies and owns heap memory, so that a growth
// that forgets to move or destroy records shows.
struct Tracked {
  // Goes up in each constructor and down in the destructor, so it equals the number of objects
  // alive, moved-from ones included.
  static int live;
  std::string text;
  explicit Tracked(std::string t = "") : text(std::move(t)) { ++live; }
  Tracked(const Tracked& other) : text(other.text) { ++live; }
  Tracked(Tracked&& other) noexcept : text(std::move(other.text)) { ++live; }
  // Leaves the count alone, because both objects existed before the assignment and both still
  // exist after it.
  Tracked& operator=(Tracked&& other) noexcept = default;
  ~Tracked() { --live; }
};
int Tracked::live = 0;

// The capacities an array passes through while `count` records are appended.
template <typename T, Growth growth>
std::vector<uint64_t> CapacitiesWhileAppending(GrowableArray<T, growth>& array, uint64_t count) {
  std::vector<uint64_t> capacities;
  for (uint64_t i = 0; i < count; ++i) {
    EXPECT_TRUE(array.Append(T()));
    // Notes a capacity only when it differs from the last one noted, so the result is the sequence
    // of distinct capacities. With a step of 10, 35 appends give 10, 20, 30, 40.
    if (capacities.empty() || capacities.back() != array.Capacity()) capacities.push_back(array.Capacity());
  }
  return capacities;
}

TEST(GrowableArray, GrowsByAnEighthKeptBetween4And1024) {
  GrowableArray<uint32_t> array;
  std::vector<uint64_t> capacities = CapacitiesWhileAppending(array, 20000);
  // From empty: +4 until the count reaches 40, then count / 8, then +1024 from a count of 8192.
  std::vector<uint64_t> start(capacities.begin(), capacities.begin() + 12);
  // At 40 the eighth, 5, first exceeds the minimum of 4, giving 45; 45 / 8 rounds down to 5 again,
  // giving 50.
  EXPECT_EQ(start, (std::vector<uint64_t>{4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 45, 50}));
  for (size_t i = 1; i < capacities.size(); ++i) {
    uint64_t step = capacities[i] - capacities[i - 1];
    uint64_t full = capacities[i - 1];
    // Recomputes the step from the full capacity: 32 gives 4, 40 gives 5, and 8192 or more gives
    // the cap of 1024.
    EXPECT_EQ(step, std::min<uint64_t>(std::max<uint64_t>(full / 8, 4), 1024)) << "growing from " << full;
  }
  EXPECT_EQ(capacities.back() - capacities[capacities.size() - 2], 1024u);
}

// The step of 10 replaces the eighth rule altogether: it is neither raised nor scaled as the array
// fills.
TEST(GrowableArray, AConfiguredStepIsUsedAsIs) {
  GrowableArray<uint32_t> array(10);
  EXPECT_EQ(CapacitiesWhileAppending(array, 35), (std::vector<uint64_t>{10, 20, 30, 40}));
}

TEST(GrowableArray, RecordsSurviveGrowthAndAreDestroyed) {
  {
    GrowableArray<Tracked> array;
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(array.Append(Tracked("record " + std::to_string(i))));
    // Each appended temporary has died by the end of its statement, so the count is exactly the
    // stored records.
    EXPECT_EQ(Tracked::live, 300);
    ASSERT_EQ(array.Count(), 300u);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(array[i].text, "record " + std::to_string(i));
    array.RemoveLast();
    EXPECT_EQ(array.Count(), 299u);
    EXPECT_EQ(array.Last().text, "record 298");
    EXPECT_EQ(Tracked::live, 299);
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST(GrowableArray, RemoveLastOnEmptyDoesNothing) {
  GrowableArray<Tracked> array;
  array.RemoveLast();
  EXPECT_TRUE(array.Empty());
  ASSERT_TRUE(array.Append(Tracked("a")));
  array.RemoveLast();
  // This call meets an array that was filled and then emptied, where the first call met one that
  // never held a record.
  array.RemoveLast();
  EXPECT_EQ(array.Count(), 0u);
  EXPECT_EQ(Tracked::live, 0);
}

TEST(GrowableArray, ResizeValueInitialises) {
  GrowableArray<uint64_t> array;
  ASSERT_TRUE(array.Append(7));
  // Growing from 1 to 5 keeps the 7 and makes the four new records zero instead of leaving them
  // unset.
  ASSERT_TRUE(array.Resize(5));
  EXPECT_EQ(array.Count(), 5u);
  EXPECT_EQ(array[0], 7u);
  for (uint64_t i = 1; i < 5; ++i) EXPECT_EQ(array[i], 0u);
  ASSERT_TRUE(array.Resize(2));
  EXPECT_EQ(array.Count(), 2u);
}

TEST(GrowableArray, ImpossibleSizeIsRefusedAndLeavesTheArray) {
  GrowableArray<uint64_t> array;
  ASSERT_TRUE(array.Append(1));
  // UINT64_MAX / 4 is 2^62 - 1 records; at 8 bytes each that is 2^65 - 8 bytes, which 64 bits
  // cannot hold. The size check has to catch this before the array is touched.
  EXPECT_FALSE(array.Resize(UINT64_MAX / 4));
  EXPECT_EQ(array.Count(), 1u);
  EXPECT_EQ(array[0], 1u);
}

// A record that counts how often records are moved or copied.
struct Counted {
  // Counts copies and moves alike, by construction and by assignment; building a record from a
  // plain value is not counted.
  static uint64_t moves;
  uint64_t value = 0;
  Counted() = default;
  explicit Counted(uint64_t v) : value(v) {}
  Counted(const Counted& other) : value(other.value) { ++moves; }
  Counted(Counted&& other) noexcept : value(other.value) { ++moves; }
  Counted& operator=(const Counted& other) {
    value = other.value;
    ++moves;
    return *this;
  }
  Counted& operator=(Counted&& other) noexcept {
    value = other.value;
    ++moves;
    return *this;
  }
};
uint64_t Counted::moves = 0;

// Record moves over `count` appends, the appended record's own move included.
template <Growth growth>
uint64_t MovesWhileAppending(uint64_t count) {
  GrowableArray<Counted, growth> array;
  // The counter is static, so it still holds the moves of earlier calls until it is cleared.
  Counted::moves = 0;
  for (uint64_t i = 0; i < count; ++i) EXPECT_TRUE(array.Append(Counted(i)));
  for (uint64_t i = 0; i < count; ++i) EXPECT_EQ(array[i].value, i);
  return Counted::moves;
}

TEST(GrowableArray, DoublingGrowthDoublesFrom4) {
  GrowableArray<uint32_t, Growth::Doubling> array;
  EXPECT_EQ(CapacitiesWhileAppending(array, 1000),
            (std::vector<uint64_t>{4, 8, 16, 32, 64, 128, 256, 512, 1024}));
}

// Doubling keeps an append amortised constant; the stepped rule of arrays
// that hosts read moves the records again at every step of at most 1024.
TEST(GrowableArray, MovesPerAppendStayConstantWithDoublingGrowth) {
  for (uint64_t count : {5000u, 50000u, 200000u}) {
    // For 200000 appends the growths move 4 + 8 + ... + 131072 = 262140 records, and with two
    // moves per append the total stays near 662000, under the bound of 800000.
    SCOPED_TRACE(count);
    // One move to pass the record in, one to place it, and the moves of the growths (under 2 per record).
    EXPECT_LE(MovesWhileAppending<Growth::Doubling>(count), 4 * count);
  }
  const uint64_t stepped = MovesWhileAppending<Growth::Stepped>(200000);
  // Past 8192 records there are about 187 growths of 1024, each moving some 104000 records on
  // average: roughly 19 million moves against a bound of 10 million.
  EXPECT_GT(stepped, 50 * uint64_t{200000});
}

// From `from` on: the records before it are neither asked about nor moved.
TEST(GrowableArray, RemoveWhereKeepsTheOrderAndMovesEachRecordOnce) {
  struct Case {
    const char* name;
    uint64_t from;
    // Answers by the record's original index, not by its place after earlier removals.
    bool (*dropped)(uint64_t);
  };
  const Case cases[] = {
      {"none", 0, [](uint64_t) { return false; }},
      {"all", 0, [](uint64_t) { return true; }},
      {"every other", 0, [](uint64_t i) { return i % 2 == 0; }},
      {"the first only", 0, [](uint64_t i) { return i == 0; }},
      {"all but the last", 0, [](uint64_t i) { return i + 1 < 4000; }},
      {"every other of the last quarter", 3000, [](uint64_t i) { return i % 2 == 0; }},
      {"all of the last ten", 3990, [](uint64_t) { return true; }},
      {"from the end", 4000, [](uint64_t) { return true; }},
      {"from beyond the end", 5000, [](uint64_t) { return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrowableArray<Counted, Growth::Doubling> array;
    std::vector<uint64_t> kept;
    for (uint64_t i = 0; i < 4000; ++i) {
      ASSERT_TRUE(array.Append(Counted(i)));
      // Builds the expected result independently: a record before `from` stays even if the
      // predicate would drop it.
      if (i < c.from || !c.dropped(i)) kept.push_back(i);
    }
    Counted::moves = 0;
    uint64_t asked = 0;
    uint64_t askedBeforeFrom = 0;
    array.RemoveWhere(c.from, [&](uint64_t i) {
      ++asked;
      if (i < c.from) ++askedBeforeFrom;
      return c.dropped(i);
    });
    EXPECT_EQ(askedBeforeFrom, 0u);
    // A `from` at or past the end asks nothing; without that branch 4000 - 5000 would wrap to a
    // huge number.
    EXPECT_EQ(asked, c.from < 4000 ? 4000 - c.from : 0);
    // Allows one move for each kept record from `from` on. For "every other of the last quarter",
    // 3500 are kept, so at most 500 moves.
    EXPECT_LE(Counted::moves, kept.size() > c.from ? kept.size() - c.from : 0);
    std::vector<uint64_t> left;
    for (const Counted& record : array) left.push_back(record.value);
    EXPECT_EQ(left, kept);
  }
}

TEST(GrowableArray, RemoveWhereDestroysTheDroppedRecords) {
  {
    GrowableArray<Tracked, Growth::Doubling> array;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(array.Append(Tracked("record " + std::to_string(i))));
    // Keeps the indexes that leave a remainder of 1, namely 1, 4 and 7. The live count is read
    // while the array still exists, so the seven dropped records must be destroyed by the removal
    // itself.
    array.RemoveWhere(0, [](uint64_t i) { return i % 3 != 1; });
    EXPECT_EQ(Tracked::live, 3);
    ASSERT_EQ(array.Count(), 3u);
    EXPECT_EQ(array[0].text, "record 1");
    EXPECT_EQ(array[1].text, "record 4");
    EXPECT_EQ(array[2].text, "record 7");
  }
  EXPECT_EQ(Tracked::live, 0);
}

// Hosts read the chapter array in place.
TEST(GrowableArray, LayoutIsTheOneHostsRead) {
  GrowableArray<HostChapterRecord> array(7);
  ASSERT_TRUE(array.Append(HostChapterRecord{42, nullptr}));
  ASSERT_TRUE(array.Append(HostChapterRecord{43, nullptr}));
  // The array object itself is reinterpreted, not its storage, so its members must match
  // HostChapterArray in order and width.
  const auto* host = reinterpret_cast<const HostChapterArray*>(&array);
  EXPECT_EQ(host->items, array.begin());
  EXPECT_EQ(host->count, 2u);
  EXPECT_EQ(host->capacity, 7u);
  EXPECT_EQ(host->step, 7u);
  // Reaching the second record through the host's type also shows that the record stride agrees.
  EXPECT_EQ(host->items[1].start, 43u);

  // Emptied, it reads as an empty array again: no items pointer.
  array.Clear();
  EXPECT_EQ(host->items, nullptr);
  EXPECT_EQ(host->count, 0u);
  EXPECT_EQ(host->capacity, 0u);
}

}  // namespace
