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
  const auto* host = reinterpret_cast<const HostTitleBytes*>(bytes);
  EXPECT_EQ(host->length, 5u);
  EXPECT_EQ(0, std::memcmp(host->Bytes(), "abcde", 5));
  SharedBytesRelease(bytes);
}

TEST(SharedBytes, ReferencesCountAndAssignmentMovesTheCount) {
  SharedBytesRef a = SharedBytesRef::Adopt(SharedBytesCreate(3));
  SharedBytesRef b = SharedBytesRef::Adopt(SharedBytesCreateCopy("xy", 2));
  ASSERT_NE(a.Get(), nullptr);
  EXPECT_EQ(a.Get()->refCount, 1u);
  SharedBytesRef c = a;
  EXPECT_EQ(a.Get()->refCount, 2u);
  SharedBytes* second = b.Get();
  SharedBytesAddRef(second);  // keep it alive to watch its count
  c = b;
  EXPECT_EQ(a.Get()->refCount, 1u);
  EXPECT_EQ(second->refCount, 3u);
  c.Reset();
  b.Reset();
  EXPECT_EQ(second->refCount, 1u);
  SharedBytesRelease(second);
  c = std::move(a);
  EXPECT_EQ(a.Get(), nullptr);
  EXPECT_EQ(c.Get()->refCount, 1u);
  c = c;  // self-assignment keeps the one reference
  EXPECT_EQ(c.Get()->refCount, 1u);
}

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
  EXPECT_FALSE(buffer.Append("x", UINT32_MAX - 2));
  EXPECT_EQ(buffer.Length(), 3u);
}

TEST(ByteBuffer, SharedReferencesKeepTheStorage) {
  ByteBufferRef a;
  ASSERT_TRUE(a.Append("abc", 3));
  ByteBufferRef b = a;
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_EQ(a.Get()->refCount, 2u);
  a.Reset();
  EXPECT_EQ(b.Get()->refCount, 1u);
  EXPECT_EQ(0, std::memcmp(b.Data(), "abc", 3));
}

// A record that counts its live copies and owns heap memory, so that a growth
// that forgets to move or destroy records shows.
struct Tracked {
  static int live;
  std::string text;
  explicit Tracked(std::string t = "") : text(std::move(t)) { ++live; }
  Tracked(const Tracked& other) : text(other.text) { ++live; }
  Tracked(Tracked&& other) noexcept : text(std::move(other.text)) { ++live; }
  ~Tracked() { --live; }
};
int Tracked::live = 0;

// The capacities an array passes through while `count` records are appended.
template <typename T>
std::vector<uint64_t> CapacitiesWhileAppending(GrowableArray<T>& array, uint64_t count) {
  std::vector<uint64_t> capacities;
  for (uint64_t i = 0; i < count; ++i) {
    EXPECT_TRUE(array.Append(T()));
    if (capacities.empty() || capacities.back() != array.Capacity()) capacities.push_back(array.Capacity());
  }
  return capacities;
}

TEST(GrowableArray, GrowsByAnEighthKeptBetween4And1024) {
  GrowableArray<uint32_t> array;
  std::vector<uint64_t> capacities = CapacitiesWhileAppending(array, 20000);
  // From empty: +4 until the count reaches 40, then count / 8, then +1024 from a count of 8192.
  std::vector<uint64_t> start(capacities.begin(), capacities.begin() + 12);
  EXPECT_EQ(start, (std::vector<uint64_t>{4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 45, 50}));
  for (size_t i = 1; i < capacities.size(); ++i) {
    uint64_t step = capacities[i] - capacities[i - 1];
    uint64_t full = capacities[i - 1];
    EXPECT_EQ(step, std::min<uint64_t>(std::max<uint64_t>(full / 8, 4), 1024)) << "growing from " << full;
  }
  EXPECT_EQ(capacities.back() - capacities[capacities.size() - 2], 1024u);
}

TEST(GrowableArray, AConfiguredStepIsUsedAsIs) {
  GrowableArray<uint32_t> array(10);
  EXPECT_EQ(CapacitiesWhileAppending(array, 35), (std::vector<uint64_t>{10, 20, 30, 40}));
}

TEST(GrowableArray, RecordsSurviveGrowthAndAreDestroyed) {
  {
    GrowableArray<Tracked> array;
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(array.Append(Tracked("record " + std::to_string(i))));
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
  array.RemoveLast();
  EXPECT_EQ(array.Count(), 0u);
  EXPECT_EQ(Tracked::live, 0);
}

TEST(GrowableArray, ResizeValueInitialises) {
  GrowableArray<uint64_t> array;
  ASSERT_TRUE(array.Append(7));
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
  EXPECT_FALSE(array.Resize(UINT64_MAX / 4));
  EXPECT_EQ(array.Count(), 1u);
  EXPECT_EQ(array[0], 1u);
}

// Hosts read the chapter array in place.
TEST(GrowableArray, LayoutIsTheOneHostsRead) {
  GrowableArray<HostChapterRecord> array(7);
  ASSERT_TRUE(array.Append(HostChapterRecord{42, nullptr}));
  ASSERT_TRUE(array.Append(HostChapterRecord{43, nullptr}));
  const auto* host = reinterpret_cast<const HostChapterArray*>(&array);
  EXPECT_EQ(host->items, array.begin());
  EXPECT_EQ(host->count, 2u);
  EXPECT_EQ(host->capacity, 7u);
  EXPECT_EQ(host->step, 7u);
  EXPECT_EQ(host->items[1].start, 43u);

  // Emptied, it reads as an empty array again: no items pointer.
  array.Clear();
  EXPECT_EQ(host->items, nullptr);
  EXPECT_EQ(host->count, 0u);
  EXPECT_EQ(host->capacity, 0u);
}

}  // namespace
