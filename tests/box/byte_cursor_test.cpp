/*
 * Checks a cursor that reads big-endian fields and byte runs either from a source, through a
 * window of up to 2048 bytes, or straight from a shared memory buffer. Tests on the parameterised
 * fixture run over both backings and expect the same results. Tests on the source fixture compare
 * the log of a recording source with the reads the cursor should have made, since its window is
 * visible only through those calls. The fixtures own the source, because the cursor holds no
 * reference to it, and a cursor must be attached before it has anything to read.
 */
#include "box/byte_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/support/box_builder.h"
#include "tests/support/recording_byte_source.h"

namespace {

using namespace mp4test;

// Bytes whose value tells their position, so a misplaced read shows.
Bytes Pattern(size_t length) {
  Bytes bytes(length);
  // Since 7 is odd, the values within 256 positions are all different, and i / 256 shifts the next
  // stretch: position 0 holds 0, 256 holds 1 and 2048 holds 8. A read that is off by a whole
  // window therefore shows too.
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return bytes;
}

// The same reads must behave alike over a source and over memory.
class CursorOverBoth : public testing::TestWithParam<bool> {
 protected:
  void Attach(const Bytes& bytes) {
    if (GetParam()) {
      // The source is kept in the fixture so that it outlives this call; the cursor stores no
      // reference of its own.
      source_ = RecordingByteSource::Create(bytes);
      ASSERT_TRUE(cursor_.AttachSource(source_.Get()));
    } else {
      // The temporary buffer reference ends with this statement, and the cursor's own share keeps
      // the bytes alive.
      cursor_.AttachBuffer(ToByteBuffer(bytes));
    }
  }
  ByteCursor cursor_;
  hostkit::ComPtr<RecordingByteSource> source_;
};

INSTANTIATE_TEST_SUITE_P(Cursor, CursorOverBoth, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Source" : "Memory"; });

TEST_P(CursorOverBoth, ReadsBigEndianFields) {
  Attach({0xAB, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11,
          0x12, 0x13});
  uint32_t v16 = 0, v24 = 0, v32 = 0;
  uint64_t v64 = 0;
  EXPECT_EQ(cursor_.ReadU8(), 0xAB);
  ASSERT_TRUE(cursor_.ReadBE16(v16));
  ASSERT_TRUE(cursor_.ReadBE24(v24));
  ASSERT_TRUE(cursor_.ReadBE32(v32));
  ASSERT_TRUE(cursor_.ReadBE64(v64));
  EXPECT_EQ(v16, 0x0102u);
  EXPECT_EQ(v24, 0x030405u);
  EXPECT_EQ(v32, 0x06070809u);
  EXPECT_EQ(v64, 0x0A0B0C0D0E0F1011u);
  // 1 + 2 + 3 + 4 + 8 bytes were read; the two spare bytes keep the last field away from the end
  // of the data.
  EXPECT_EQ(cursor_.Position(), 18u);
}

TEST_P(CursorOverBoth, FailedReadKeepsWhatItConsumed) {
  Attach({1, 2, 3, 4, 5, 6});
  uint32_t value = 0;
  ASSERT_TRUE(cursor_.ReadBE32(value));
  // Takes bytes 5 and 6, then meets the end. The position stays at 6 and does not go back to 4, so
  // a caller that wants to retry must seek.
  EXPECT_FALSE(cursor_.ReadBE32(value));
  EXPECT_EQ(cursor_.Position(), 6u);
  EXPECT_EQ(cursor_.ReadU8(), -1);
  EXPECT_EQ(cursor_.Position(), 6u);
}

TEST_P(CursorOverBoth, ReadBE64FailsWhenEitherHalfIsMissing) {
  Attach({1, 2, 3, 4, 5, 6, 7});
  uint64_t value = 0;
  // The first four bytes are complete and the other half finds just three, so all 7 are consumed
  // before the failure.
  EXPECT_FALSE(cursor_.ReadBE64(value));
  EXPECT_EQ(cursor_.Position(), 7u);
}

TEST_P(CursorOverBoth, ReadBytesCountsAtTheEdges) {
  Attach({1, 2, 3});
  uint8_t out[4] = {0, 0, 0, 0};
  EXPECT_TRUE(cursor_.ReadBytes(out, 0));
  // A negative count is refused without moving the cursor, whereas asking for 4 of 3 bytes fails
  // only after the 3 have been delivered.
  EXPECT_FALSE(cursor_.ReadBytes(out, -1));
  EXPECT_EQ(cursor_.Position(), 0u);
  EXPECT_FALSE(cursor_.ReadBytes(out, 4));
  // What there was stays in the destination.
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[2], 3);
}

TEST_P(CursorOverBoth, SeekForwardAndBackReadsTheRightBytes) {
  Bytes data = Pattern(6000);
  Attach(data);
  // The order mixes jumps both ways, a step to the neighbouring byte from 2047 to 2048, a return
  // to the start, and the last byte, 5999.
  for (uint64_t position : {100u, 5000u, 2047u, 2048u, 0u, 5999u}) {
    cursor_.Seek(position);
    EXPECT_EQ(cursor_.Position(), position);
    EXPECT_EQ(cursor_.ReadU8(), data[position]) << "at " << position;
  }
}

// A cursor over `length` pattern bytes through a recording source.
class ByteCursorSource : public testing::Test {
 protected:
  // May be called again in one test: it makes a new source with an empty log and no faults, and
  // attaching it resets the cursor.
  void Open(size_t length) {
    data = Pattern(length);
    source = RecordingByteSource::Create(data);
    ASSERT_TRUE(cursor.AttachSource(source.Get()));
  }
  Bytes data;
  hostkit::ComPtr<RecordingByteSource> source;
  ByteCursor cursor;
};

TEST_F(ByteCursorSource, RefillsTheWindowIn2048ByteReads) {
  Open(5000);
  EXPECT_EQ(source->CallCount(), 0u);  // nothing is read before it is needed
  for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(cursor.ReadU8(), data[i]) << "at " << i;
  EXPECT_EQ(cursor.ReadU8(), -1);
  std::vector<ReadCall> calls = source->Calls();
  ASSERT_EQ(calls.size(), 4u);
  uint64_t positions[] = {0, 2048, 4096, 5000};
  // 5000 bytes are 2048 + 2048 + 904. The fourth call delivers 0, and that is how the cursor
  // learns of the end; the request size is not trimmed near it.
  uint32_t delivered[] = {2048, 2048, 904, 0};
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].position, positions[i]);
    EXPECT_EQ(calls[i].requested, 2048u);
    EXPECT_EQ(calls[i].delivered, delivered[i]);
  }
}

TEST_F(ByteCursorSource, FieldAcrossTheWindowEdge) {
  Open(4096);
  // Loads the window 0 to 2047 first. Without this read the window would start at the sought
  // position, and the field would cross no edge.
  ASSERT_EQ(cursor.ReadU8(), data[0]);
  cursor.Seek(2046);
  uint32_t value = 0;
  // Bytes 2046 and 2047 come from the loaded window and the other two after a refill at 2048.
  ASSERT_TRUE(cursor.ReadBE32(value));
  uint32_t expected = (uint32_t{data[2046]} << 24) | (data[2047] << 16) | (data[2048] << 8) | data[2049];
  EXPECT_EQ(value, expected);
  EXPECT_EQ(cursor.Position(), 2050u);
  std::vector<ReadCall> calls = source->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].position, 0u);
  EXPECT_EQ(calls[1].position, 2048u);
}

TEST_F(ByteCursorSource, ShortDeliveriesOnlyMakeSmallerWindows) {
  Open(20);
  source->SetMaxChunk(3);
  uint32_t value = 0;
  ASSERT_TRUE(cursor.ReadBE32(value));
  EXPECT_EQ(value, (uint32_t{data[0]} << 24) | (data[1] << 16) | (data[2] << 8) | data[3]);
  for (size_t i = 4; i < 20; ++i) ASSERT_EQ(cursor.ReadU8(), data[i]);
  EXPECT_EQ(cursor.ReadU8(), -1);
  std::vector<ReadCall> calls = source->Calls();
  ASSERT_EQ(calls.size(), 8u);  // 3 bytes at a time, then the end at 20
  // The calls start at 0, 3, 6 and so on up to 18, which delivers 2 bytes; the eighth, at min(21,
  // 20) = 20, finds the end.
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].position, std::min<size_t>(3 * i, 20));
}

TEST_F(ByteCursorSource, FailingRefillIsEndOfDataAndTheCursorStaysUsable) {
  Open(3000);
  source->FailRead(2, E_FAIL);
  EXPECT_EQ(cursor.ReadU8(), data[0]);
  // One byte read plus 2046 skipped puts the cursor on 2047, the last loaded byte, so the read
  // after that one needs the second, failing call.
  cursor.Skip(2046);
  EXPECT_EQ(cursor.ReadU8(), data[2047]);
  EXPECT_EQ(cursor.ReadU8(), -1);
  EXPECT_EQ(cursor.Position(), 2048u);
  // A failed refill must leave no stale window behind: after a seek to the same place the next
  // call succeeds and gives the right byte.
  cursor.Seek(2048);
  EXPECT_EQ(cursor.ReadU8(), data[2048]);
}

TEST_F(ByteCursorSource, ReadBytesInsideTheWindowCostsNoCall) {
  Open(100);
  cursor.ReadU8();
  uint8_t out[50];
  ASSERT_TRUE(cursor.ReadBytes(out, 50));
  EXPECT_EQ(0, std::memcmp(out, data.data() + 1, 50));
  EXPECT_EQ(source->CallCount(), 1u);
}

TEST_F(ByteCursorSource, ReadBytesTailGoesStraightFromTheSource) {
  Open(5000);
  ASSERT_EQ(cursor.ReadU8(), data[0]);
  Bytes out(3000);
  // The window still holds bytes 1 to 2047, which is 2047 of the 3000. The other 953 are read from
  // 2048 directly into the destination.
  ASSERT_TRUE(cursor.ReadBytes(out.data(), 3000));
  EXPECT_EQ(out, Bytes(data.begin() + 1, data.begin() + 3001));
  EXPECT_EQ(cursor.Position(), 3001u);
  EXPECT_EQ(cursor.ReadU8(), data[3001]);
  std::vector<ReadCall> calls = source->Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].position, 2048u);  // the tail, into the destination
  EXPECT_EQ(calls[1].requested, 953u);
  EXPECT_EQ(calls[2].position, 3001u);  // the window refills after it
  EXPECT_EQ(calls[2].requested, 2048u);
}

TEST_F(ByteCursorSource, ReadBytesTailFailsWhenTheSourceFailsOrIsShort) {
  struct Case {
    const char* name;
    void (*fault)(RecordingByteSource&);
  };
  const Case cases[] = {
      {"failure", [](RecordingByteSource& s) { s.FailReadsFrom(2048, E_FAIL); }},
      {"short", [](RecordingByteSource& s) { s.SetMaxChunk(1000); }},
      {"data ends", [](RecordingByteSource& s) { s.SetVisibleLength(3000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(5000);
    // Set after Open, which creates a new source, and before the first read, so the first window
    // is loaded under the fault.
    c.fault(*source.Get());
    ASSERT_EQ(cursor.ReadU8(), data[0]);  // loads the window
    Bytes out(4000);
    EXPECT_FALSE(cursor.ReadBytes(out.data(), 4000));
    // 999 bytes is what the smallest first window leaves after byte 0: the short case loads 1000
    // bytes, the others 2048. That much must be delivered even though the call fails.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 999), Bytes(data.begin() + 1, data.begin() + 1000));
    // The cursor can be put anywhere again.
    cursor.Seek(10);
    EXPECT_EQ(cursor.ReadU8(), data[10]);
  }
}

TEST_F(ByteCursorSource, SkipNeverReads) {
  Open(10000);
  cursor.ReadU8();
  cursor.Skip(100);  // inside the window
  EXPECT_EQ(cursor.Position(), 101u);
  EXPECT_EQ(cursor.ReadU8(), data[101]);
  // The cursor stands at 102, so this ends at 2048, where no loaded byte is left; the next skip
  // goes on from there to 7048 by arithmetic alone.
  cursor.Skip(1946);  // exactly to the window's end
  cursor.Skip(5000);
  EXPECT_EQ(cursor.Position(), 7048u);
  EXPECT_EQ(source->CallCount(), 1u);
  EXPECT_EQ(cursor.ReadU8(), data[7048]);
  std::vector<ReadCall> calls = source->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].position, 7048u);
}

TEST_F(ByteCursorSource, SkipPastTheTopOfTheRangeStaysThere) {
  Open(100);
  cursor.Seek(50);
  // 50 + (UINT64_MAX - 10) would wrap round to 39 and make the cursor read old data again, so the
  // position is held at the maximum.
  cursor.Skip(UINT64_MAX - 10);
  EXPECT_EQ(cursor.Position(), UINT64_MAX);
  EXPECT_EQ(cursor.ReadU8(), -1);
}

TEST_F(ByteCursorSource, SeekInsideTheWindowReusesItForwardAndBack) {
  Open(4000);
  cursor.Seek(100);
  ASSERT_EQ(cursor.ReadU8(), data[100]);
  cursor.Seek(500);  // forward, still loaded
  ASSERT_EQ(cursor.ReadU8(), data[500]);
  cursor.Seek(500);  // back by one byte, still loaded
  ASSERT_EQ(cursor.ReadU8(), data[500]);
  cursor.Seek(100);  // back to the window's first byte
  ASSERT_EQ(cursor.ReadU8(), data[100]);
  EXPECT_EQ(source->CallCount(), 1u);
  // The window began at 100, so 99 is not loaded although its neighbour is. The new window covers
  // 99 to 2146.
  cursor.Seek(99);  // before the window: read again from there
  ASSERT_EQ(cursor.ReadU8(), data[99]);
  std::vector<ReadCall> calls = source->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].position, 99u);
  cursor.Seek(99 + 2048);  // at the loaded end: dropped
  ASSERT_EQ(cursor.ReadU8(), data[2147]);
  calls = source->Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].position, 2147u);
}

TEST(ByteCursorNoSource, NullSourceReadsNothing) {
  ByteCursor cursor;
  // Attaching null counts as success; the lack of data shows up only as an end of data in the
  // reads, and a read of 0 bytes still succeeds.
  ASSERT_TRUE(cursor.AttachSource(nullptr));
  uint32_t value = 0;
  uint8_t out[4];
  EXPECT_EQ(cursor.ReadU8(), -1);
  EXPECT_FALSE(cursor.ReadBE16(value));
  EXPECT_FALSE(cursor.ReadBytes(out, 4));
  EXPECT_TRUE(cursor.ReadBytes(out, 0));
  cursor.Skip(10);
  cursor.Seek(10);
  EXPECT_EQ(cursor.ReadU8(), -1);
}

TEST(ByteCursorNoSource, DefaultCursorReadsNothing) {
  ByteCursor cursor;
  uint32_t value = 0;
  EXPECT_EQ(cursor.ReadU8(), -1);
  EXPECT_FALSE(cursor.ReadBE32(value));
}

TEST_F(ByteCursorSource, AttachSourceStartsAfreshAtZero) {
  Open(3000);
  cursor.Seek(2500);
  cursor.ReadU8();
  // Attaching the same source again must also drop the window loaded at 2500, or position 0 would
  // give the wrong bytes.
  ASSERT_TRUE(cursor.AttachSource(source.Get()));
  EXPECT_EQ(cursor.Position(), 0u);
  EXPECT_EQ(cursor.ReadU8(), data[0]);
  EXPECT_EQ(cursor.Source(), source.Get());
  // The one reference is the fixture's, so whoever attaches a source has to keep it alive while
  // the cursor uses it.
  EXPECT_EQ(source->RefCount(), 1u);  // the cursor takes no reference
}

// The compressed-header round trip: memory, then the source again at the saved
// position. The source's bytes must not land in the shared memory buffer.
TEST_F(ByteCursorSource, BackToTheSourceAfterAMemoryBuffer) {
  Open(3000);
  cursor.Seek(1200);
  cursor.ReadU8();
  uint64_t saved = cursor.Position();

  // As long as a source window and filled with a single value, so a refill written into this
  // buffer would fit without an overrun but still be noticed.
  Bytes inflated(2048, 0xEE);
  ByteBufferRef buffer = ToByteBuffer(inflated);
  cursor.AttachBuffer(buffer);
  EXPECT_EQ(cursor.Position(), 0u);
  EXPECT_EQ(cursor.ReadU8(), 0xEE);
  EXPECT_EQ(buffer.Get()->refCount, 2u);  // shared, not copied

  ASSERT_TRUE(cursor.AttachSource(source.Get()));
  // Attaching puts the position at 0, so the saved position, 1201, has to be sought afterwards.
  cursor.Seek(saved);
  EXPECT_EQ(cursor.ReadU8(), data[saved]);
  EXPECT_EQ(buffer.Get()->refCount, 1u);
  EXPECT_EQ(Bytes(buffer.Data(), buffer.Data() + buffer.Length()), inflated);
}

TEST(ByteCursorMemory, SkipPastTheEndStopsAtTheEnd) {
  ByteCursor cursor;
  cursor.AttachBuffer(ToByteBuffer(Pattern(10)));
  cursor.Skip(4);
  EXPECT_EQ(cursor.Position(), 4u);
  // Over memory the length is known, so the position stops at 10; over a source a skip may go past
  // the end, and only the next read finds out.
  cursor.Skip(100);
  EXPECT_EQ(cursor.Position(), 10u);
  EXPECT_EQ(cursor.ReadU8(), -1);
}

TEST(ByteCursorMemory, SeekPastTheEndStopsAtTheEnd) {
  Bytes data = Pattern(10);
  ByteCursor cursor;
  cursor.AttachBuffer(ToByteBuffer(data));
  // The end itself is a valid position; 11 is pulled back to it, and seeking back to 3 makes the
  // data readable again.
  cursor.Seek(10);
  EXPECT_EQ(cursor.Position(), 10u);
  cursor.Seek(11);
  EXPECT_EQ(cursor.Position(), 10u);
  EXPECT_EQ(cursor.ReadU8(), -1);
  cursor.Seek(3);
  EXPECT_EQ(cursor.ReadU8(), data[3]);
}

TEST(ByteCursorMemory, ReadsTheWholeBufferWhateverItsLength) {
  Bytes data = Pattern(5000);  // longer than a source window
  ByteCursor cursor;
  cursor.AttachBuffer(ToByteBuffer(data));
  Bytes out(5000);
  ASSERT_TRUE(cursor.ReadBytes(out.data(), 5000));
  EXPECT_EQ(out, data);
  EXPECT_EQ(cursor.Position(), 5000u);
}

}  // namespace
