/*
 * Runs the memory and file byte sources through one shared set of reads, then checks what differs
 * between them: when the file time is offered, and how file reads behave around the read-ahead
 * block. ReadAt and FileTimeOf wrap the COM calls so that the tests compare plain values. The last
 * test pins the conversion from Unix time to file time, including its limits.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hostkit/file_byte_source.h"
#include "hostkit/memory_byte_source.h"
#include "platform/oleauto.h"

namespace {

using hostkit::ComPtr;

struct Read {
  HRESULT result;
  std::vector<uint8_t> bytes;
};

Read ReadAt(IByteSource* source, uint64_t position, uint32_t length) {
  // The spare byte keeps data() non-null for a length of 0, since a null buffer means a skip hint.
  // The 0xEE fill exposes bytes that are counted but not written.
  std::vector<uint8_t> buffer(length + 1, 0xEE);
  uint32_t got = length;
  const HRESULT result = source->ReadAt(position, buffer.data(), &got);
  buffer.resize(got);
  return {result, buffer};
}

// Both sources behave alike on the same bytes: whole reads, short reads at
// the end, nothing past it, and a skip hint that succeeds.
void CheckReads(IByteSource* source, const std::vector<uint8_t>& bytes) {
  // Needs at least 4 bytes. With 9, the case at size - 2 asks for 10 bytes at position 7 and gets
  // 2. UINT64_MAX + 4 would wrap to 3, so an end computed without care would look valid.
  const uint64_t size = bytes.size();
  struct Case {
    uint64_t position;
    uint32_t length;
    uint64_t expected;
  } cases[] = {{0, 4, 4}, {1, 3, 3}, {size - 2, 10, 2}, {size, 4, 0}, {size + 100, 4, 0}, {UINT64_MAX, 4, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    const Read read = ReadAt(source, c.position, c.length);
    EXPECT_EQ(read.result, S_OK) << c.position;
    ASSERT_EQ(read.bytes.size(), c.expected) << c.position;
    for (size_t i = 0; i < read.bytes.size(); ++i) EXPECT_EQ(read.bytes[i], bytes[c.position + i]);
  }
  uint32_t hint = 0;
  EXPECT_EQ(source->ReadAt(5, nullptr, &hint), S_OK);
  EXPECT_EQ(source->ReadAt(0, nullptr, nullptr), E_POINTER);
}

uint64_t FileTimeOf(IUnknown* source, HRESULT* result) {
  ComPtr<IPropertyBag> bag = hostkit::QueryAs<IPropertyBag>(source, IID_IPropertyBag);
  if (!bag) {
    *result = E_NOINTERFACE;
    return 0;
  }
  VARIANT value;
  VariantInit(&value);
  *result = bag->Read(u"FileTime", &value, nullptr);
  // After a failed Read the variant is still VT_EMPTY from VariantInit, so the answer is 0. A
  // VT_UI8 owns no memory and needs no VariantClear.
  return value.vt == VT_UI8 ? value.ullVal : 0;
}

TEST(HostKitByteSources, MemorySourceReadsAndAnswersTheFileTimeOnlyWhenGiven) {
  const std::vector<uint8_t> bytes{10, 11, 12, 13, 14, 15, 16, 17, 18};
  const ComPtr<hostkit::MemoryByteSource> source = hostkit::MemoryByteSource::Create(bytes);
  CheckReads(source.Get(), bytes);
  HRESULT result = S_OK;
  FileTimeOf(static_cast<IByteSource*>(source.Get()), &result);
  EXPECT_EQ(result, E_NOINTERFACE);
  source->EnablePropertyBag(0x01D9000000000001);
  EXPECT_EQ(FileTimeOf(static_cast<IByteSource*>(source.Get()), &result), 0x01D9000000000001u);
  EXPECT_EQ(result, S_OK);
  // The property bag references taken by FileTimeOf have been given back.
  EXPECT_EQ(source->RefCount(), 1u);
}

TEST(HostKitByteSources, FileSourceReadsTheFileAndGivesItsModificationTime) {
  std::vector<uint8_t> bytes(200000);
  // The i / 256 term shifts the pattern from one 256-byte stretch to the next: offset 0 holds 0,
  // offset 256 holds 1.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  const std::string path = testing::TempDir() + "hostkit_file_source.bin";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(file);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  // Closing flushes the buffered bytes, which must be in the file before the source opens it.
  std::fclose(file);

  std::string error;
  const ComPtr<IByteSource> source = hostkit::OpenFileByteSource(path, &error);
  ASSERT_TRUE(source) << error;
  CheckReads(source.Get(), bytes);
  // Small reads come from the read-ahead block; one across its end and one
  // far behind it must still give the file's bytes.
  for (uint64_t position : {uint64_t{65530}, uint64_t{3}, uint64_t{131072 - 1}, uint64_t{70000}}) {
    // 65530 + 100 crosses 65536 and 131071 + 100 crosses 131072; positions 3 and 70000 each jump
    // backwards.
    const Read read = ReadAt(source.Get(), position, 100);
    ASSERT_EQ(read.bytes.size(), 100u);
    EXPECT_EQ(read.bytes, std::vector<uint8_t>(bytes.begin() + position, bytes.begin() + position + 100));
  }
  HRESULT result = E_FAIL;
  const uint64_t fileTime = FileTimeOf(source.Get(), &result);
  EXPECT_EQ(result, S_OK);
  EXPECT_GT(fileTime, hostkit::ToFileTime(1577836800, 0));  // after 2020
  std::remove(path.c_str());

  EXPECT_FALSE(hostkit::OpenFileByteSource(path, &error));
  EXPECT_FALSE(error.empty());
}

TEST(HostKitByteSources, FileTimeCountsHundredNanosecondsFrom1601) {
  EXPECT_EQ(hostkit::ToFileTime(0, 0), 116444736000000000u);
  // One second is 10,000,000 units, and 999 ns round down to 9.
  EXPECT_EQ(hostkit::ToFileTime(1, 999), 116444736010000009u);
  EXPECT_EQ(hostkit::ToFileTime(-11644473600, 0), 0u);
  // Times before 1601 clamp to 0, and those too late for 64 bits to UINT64_MAX.
  EXPECT_EQ(hostkit::ToFileTime(-11644473601, 0), 0u);
  EXPECT_EQ(hostkit::ToFileTime(INT64_MAX, 0), UINT64_MAX);
}

}  // namespace
