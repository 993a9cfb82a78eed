/*
 * Checks box reading on byte strings built in memory: headers, walks over children, searches for a
 * child, and the small fixed records inside payloads. Most tests lay out a file with the builder
 * helpers, attach it through Over, and compare both the values and the cursor position, because
 * the next read starts there. Expected positions follow from a header of 8 bytes, plus 8 for a
 * largesize and 16 for a uuid. Broken sizes get as much attention as good ones, since a walk must
 * end on them without going back.
 */
#include "box/box_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/box_builder.h"
#include "tests/support/recording_byte_source.h"

namespace {

using namespace mp4test;

// A cursor over the bytes through a byte source, as in Open.
class BoxReaderTest : public testing::Test {
 protected:
  // Returns the one cursor_ of the fixture, so a second call makes earlier references read the new
  // bytes too. Tests that attach once per case and compare absolute positions rely on the cursor
  // starting again at 0.
  ByteCursor& Over(const Bytes& bytes) {
    source_ = RecordingByteSource::Create(bytes);
    EXPECT_TRUE(cursor_.AttachSource(source_.Get()));
    return cursor_;
  }
  ByteCursor cursor_;
  hostkit::ComPtr<RecordingByteSource> source_;
};

// Writes the high byte first: 0x6D6F6F76 gives "moov". The braces make a string of exactly four
// chars, even if one is 0.
std::string TypeText(uint32_t type) {
  return {static_cast<char>(type >> 24), static_cast<char>(type >> 16), static_cast<char>(type >> 8),
          static_cast<char>(type)};
}

// The types of the children a walk of `payloadSize` bytes from the cursor visits.
std::vector<std::string> WalkTypes(ByteCursor& cursor, uint64_t payloadSize) {
  std::vector<std::string> types;
  // BoxSpan::Of stops at the top of the range, so callers may pass UINT64_MAX to leave the end of
  // the data as the only limit.
  BoxWalk walk(cursor, BoxSpan::Of(cursor.Position(), payloadSize));
  BoxHeader child;
  while (walk.Next(child)) types.push_back(TypeText(child.type));
  return types;
}

// The bytes all differ, so a copy shifted by one would fail the comparison.
const uint8_t kUuid[16] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8,
                           0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0};

// One header and what reading it must give. For an undersized box the payload is 0, yet the cursor
// still stands after the full header: a uuid box of size 20 leaves it at 24.
struct HeaderCase {
  const char* name;
  Bytes bytes;
  uint64_t payloadSize;
  uint64_t headerLength;  // position after the header
  bool undersized;
};

// The payload is the size less the whole header: a largesize of 40 leaves 24, or 8 when a uuid
// follows, as 40 - 32. Size 0, in either form, counts as an empty box rather than one running to
// the end of the file, and is not undersized.
TEST_F(BoxReaderTest, ReadsHeaders) {
  const HeaderCase cases[] = {
      {"32-bit size", Box("free", Zeros(4)), 4, 8, false},
      {"largesize 40", Cat({U32(1), Type("wide"), U64(40), Zeros(24)}), 24, 16, false},
      {"largesize 40 uuid", Cat({U32(1), Type("uuid"), U64(40), Bytes(kUuid, kUuid + 16), Zeros(8)}), 8, 32, false},
      {"uuid", UuidBox(kUuid, Zeros(4)), 4, 24, false},
      {"built large box", LargeBox("mdat", Zeros(3)), 3, 16, false},
      {"size 0", RawBox(0, "mdat", Zeros(8)), 0, 8, false},
      {"largesize 0", Cat({U32(1), Type("mdat"), U64(0)}), 0, 16, false},
      {"size exactly the header", RawBox(8, "free"), 0, 8, false},
      {"size 2", RawBox(2, "free", Zeros(8)), 0, 8, true},
      {"size 7", RawBox(7, "free", Zeros(8)), 0, 8, true},
      {"largesize 15", Cat({U32(1), Type("free"), U64(15)}), 0, 16, true},
      {"largesize 8", Cat({U32(1), Type("free"), U64(8)}), 0, 16, true},
      {"uuid of size 20", Cat({U32(20), Type("uuid"), Bytes(kUuid, kUuid + 16)}), 0, 24, true},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    ByteCursor& cursor = Over(c.bytes);
    // Zeroed for each case, so the comparison below can pass only if the read filled it.
    uint8_t extended[16] = {};
    BoxHeader header;
    header.extendedType = extended;
    ASSERT_TRUE(ReadBoxHeader(cursor, header));
    EXPECT_EQ(header.payloadSize, c.payloadSize);
    EXPECT_EQ(header.undersized, c.undersized);
    EXPECT_EQ(cursor.Position(), c.headerLength);
    if (header.type == FourCC("uuid")) {
      EXPECT_EQ(0, std::memcmp(extended, kUuid, 16));
    }
  }
}

// Each input ends inside a different part of the header: after 7 of 8 bytes, after half of the
// largesize (12 of 16), and one byte short of a full uuid (23 of 24).
TEST_F(BoxReaderTest, FailsWhenTheHeaderIsCut) {
  const Bytes cases[] = {
      Bytes{0, 0, 0, 8, 'f', 'r', 'e'},
      Cat({U32(1), Type("mdat"), U32(0)}),
      Cat({U32(24), Type("uuid"), Zeros(15)}),
  };
  for (const Bytes& bytes : cases) {
    BoxHeader header;
    uint8_t extended[16];
    header.extendedType = extended;
    EXPECT_FALSE(ReadBoxHeader(Over(bytes), header)) << bytes.size() << " bytes";
  }
}

TEST_F(BoxReaderTest, UuidWithoutStorageIsStillSkipped) {
  ByteCursor& cursor = Over(Cat({UuidBox(kUuid, Zeros(4)), Box("next", {})}));
  BoxHeader header;  // no extendedType storage
  ASSERT_TRUE(ReadBoxHeader(cursor, header));
  EXPECT_EQ(header.payloadSize, 4u);
  // The 16 uuid bytes are consumed even with nowhere to store them, 8 + 16; otherwise the payload
  // would seem to start inside the uuid.
  EXPECT_EQ(cursor.Position(), 24u);
}

TEST(BoxReaderMemory, BoxEndingPastTheTopOfTheRangeIsUndersized) {
  ByteCursor cursor;
  BoxHeader header;
  // At position 8 this largesize would end past the top of the 64-bit range.
  cursor.AttachBuffer(ToByteBuffer(Cat({Zeros(8), U32(1), Type("mdat"), U64(UINT64_MAX - 4)})));
  cursor.Seek(8);
  // In 64 bits the end would wrap: 8 + (UINT64_MAX - 4) gives 3, which lies before the box itself.
  ASSERT_TRUE(ReadBoxHeader(cursor, header));
  EXPECT_TRUE(header.undersized);
  EXPECT_EQ(header.payloadSize, 0u);
  // At position 0 the largest size ends exactly at the top: a valid box.
  cursor.AttachBuffer(ToByteBuffer(Cat({U32(1), Type("mdat"), U64(UINT64_MAX)})));
  ASSERT_TRUE(ReadBoxHeader(cursor, header));
  EXPECT_FALSE(header.undersized);
  // The 16 taken off are the 8-byte header and the 8-byte largesize.
  EXPECT_EQ(header.payloadSize, UINT64_MAX - 16);
}

// Only direct children are listed: "tkhd" inside "trak" does not appear, nor does "free", which
// follows the end of "moov".
TEST_F(BoxReaderTest, WalkVisitsChildrenInOrder) {
  Bytes moov = Box("moov", {Box("mvhd", Zeros(100)), Box("trak", {Box("tkhd", Zeros(84))}), Box("udta", {})});
  ByteCursor& cursor = Over(Cat({moov, Box("free", {})}));
  BoxHeader header;
  ASSERT_TRUE(ReadBoxHeader(cursor, header));
  EXPECT_EQ(WalkTypes(cursor, header.payloadSize), (std::vector<std::string>{"mvhd", "trak", "udta"}));
}

TEST_F(BoxReaderTest, WalkSeeksToEachChildEndWhateverTheHandlerRead) {
  ByteCursor& cursor = Over(Cat({Box("aaaa", Zeros(3000)), Box("bbbb", Zeros(10)), Box("cccc", Zeros(1))}));
  // Each term is a payload plus its 8-byte header, so the children end at 3008, 3026 and 3035.
  BoxWalk walk(cursor, BoxSpan{0, 3008 + 18 + 9});
  BoxHeader child;
  std::vector<std::string> types;
  while (walk.Next(child)) {
    types.push_back(TypeText(child.type));
    // Checked before the handler moves the cursor: Next leaves it at the start of the child's
    // payload.
    EXPECT_EQ(walk.Child().start, cursor.Position());
    EXPECT_EQ(walk.Child().end, cursor.Position() + child.payloadSize);
    if (child.type == FourCC("aaaa")) cursor.Skip(5);            // stops early
    // The payload starts at 3016, so this aims at 3046, past all the data; the walk has to come
    // back to 3026 to find "cccc".
    if (child.type == FourCC("bbbb")) cursor.Seek(cursor.Position() + 30);  // reads past its end
  }
  EXPECT_EQ(types, (std::vector<std::string>{"aaaa", "bbbb", "cccc"}));
}

// "ftyp" takes up just its 8 header bytes. If size 0 meant "to the end", "moov" and "mdat" would
// be swallowed.
TEST_F(BoxReaderTest, SizeZeroBoxIsEmptyAndTheNextHeaderFollows) {
  ByteCursor& cursor = Over(Cat({RawBox(0, "ftyp"), Box("moov", Zeros(4)), Box("mdat", Zeros(2))}));
  EXPECT_EQ(WalkTypes(cursor, 8 + 12 + 10), (std::vector<std::string>{"ftyp", "moov", "mdat"}));
}

// Boxes smaller than their own header end the walk of their container: the
// walk neither goes back nor loops, and the boxes before them are kept.
TEST_F(BoxReaderTest, UndersizedChildEndsTheWalk) {
  // Each size falls short of its own header: 3 and 7 of 8, 9 of 16, 31 of 32.
  const Bytes bad[] = {
      RawBox(3, "free"),
      RawBox(7, "free"),
      Cat({U32(1), Type("free"), U64(9)}),
      Cat({U32(1), Type("uuid"), U64(31), Bytes(kUuid, kUuid + 16)}),
  };
  for (const Bytes& child : bad) {
    Bytes container = Box("moov", {Box("mvhd", Zeros(4)), child, Box("trak", {})});
    ByteCursor& cursor = Over(Cat({container, Box("mdat", {})}));
    BoxHeader moov;
    ASSERT_TRUE(ReadBoxHeader(cursor, moov));
    BoxWalk walk(cursor, PayloadSpan(cursor, moov));
    BoxHeader header;
    ASSERT_TRUE(walk.Next(header));
    EXPECT_EQ(TypeText(header.type), "mvhd");
    EXPECT_FALSE(walk.Next(header));
    // Next returns false but still fills the header, so a caller can tell a broken child from the
    // plain end of the container.
    EXPECT_TRUE(header.undersized);
    EXPECT_FALSE(walk.Next(header));  // stays ended
    // The enclosing walk goes on after the container.
    cursor.Seek(container.size());
    EXPECT_EQ(WalkTypes(cursor, 8), (std::vector<std::string>{"mdat"}));
  }
}

TEST_F(BoxReaderTest, ChildRunningPastItsParentIsReadToItsOwnEnd) {
  // "kid2" claims 100 bytes inside a parent of 40; the parent's walk stops, and
  // the top-level walk seeks back to the parent's end.
  Bytes parent = Box("prnt", {Box("kid1", Zeros(4)), RawBox(100, "kid2", Zeros(12))});
  ByteCursor& cursor = Over(Cat({parent, Box("next", Zeros(200))}));
  std::vector<std::string> seen;
  // The parent takes 40 bytes (8 + 12 + 20) and "next" 208.
  BoxWalk top(cursor, BoxSpan{0, parent.size() + 208});
  BoxHeader child;
  while (top.Next(child)) {
    seen.push_back(TypeText(child.type));
    if (child.type != FourCC("prnt")) continue;
    // "kid2" starts at 20, inside the parent, so it is reported. Its claimed end is 120, past the
    // parent's end at 40, so no third child follows; a walk that went on there would read the
    // zeros of "next" as boxes.
    for (const std::string& type : WalkTypes(cursor, child.payloadSize)) seen.push_back(type);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"prnt", "kid1", "kid2", "next"}));
}

TEST_F(BoxReaderTest, WalkEndsWhenAChildPointsPastTheFile) {
  ByteCursor& cursor = Over(Cat({Box("moov", {}), RawBox(0x7FFFFFFF, "mdat", Zeros(16))}));
  // The span sets no limit here. "mdat" is still visited because its header can be read; only the
  // step to its claimed end fails.
  EXPECT_EQ(WalkTypes(cursor, UINT64_MAX), (std::vector<std::string>{"moov", "mdat"}));
}

TEST_F(BoxReaderTest, WalkOverMemoryEndsAtTheBufferEnd) {
  Bytes bytes = Cat({Box("moov", {}), RawBox(5000, "mdat", Zeros(16))});
  cursor_.AttachBuffer(ToByteBuffer(bytes));
  EXPECT_EQ(WalkTypes(cursor_, 100000), (std::vector<std::string>{"moov", "mdat"}));
  // The cursor rests at the end of the 32 bytes, not at the claimed 5008.
  EXPECT_EQ(cursor_.Position(), bytes.size());
}

TEST_F(BoxReaderTest, FindChildBoxWithinTheBudget) {
  // The boxes start at 0, 28, 36 and 50, and each expected position is 8 further on. The size-0
  // "free" takes only its header and must not hide the boxes behind it.
  Bytes children = Cat({Box("tkhd", Zeros(20)), RawBox(0, "free"), Box("edts", Zeros(6)), Box("mdia", Zeros(12))});
  struct Case {
    uint32_t type;
    uint64_t budget;
    bool found;
    uint64_t payloadSize;
    uint64_t position;
  };
  const Case cases[] = {
      {FourCC("tkhd"), children.size(), true, 20, 8},
      {FourCC("mdia"), children.size(), true, 12, 58},
      {FourCC("edts"), children.size(), true, 6, 44},
      {FourCC("mdia"), 50, false, 0, 0},  // the budget ends before mdia starts
      {FourCC("mdia"), 51, true, 12, 58},  // a budget reaching into its header is enough
      {FourCC("tkhd"), 0, false, 0, 0},
      {FourCC("trak"), children.size(), false, 0, 0},
      {FourCC("trak"), UINT64_MAX, false, 0, 0},  // runs off the end of the file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TypeText(c.type) + " budget " + std::to_string(c.budget));
    ByteCursor& cursor = Over(children);
    uint64_t payloadSize = 0;
    ASSERT_EQ(FindChildBox(cursor, BoxSpan::Of(0, c.budget), c.type, payloadSize), c.found);
    // When nothing is found, the test sets no rule for the payload size or the cursor position.
    if (!c.found) continue;
    EXPECT_EQ(payloadSize, c.payloadSize);
    EXPECT_EQ(cursor.Position(), c.position);
  }
}

TEST_F(BoxReaderTest, FindChildBoxStopsAtAnUndersizedBox) {
  ByteCursor& cursor = Over(Cat({Box("tkhd", {}), RawBox(4, "free", Zeros(8)), Box("mdia", {})}));
  uint64_t payloadSize = 0;
  // "mdia" is well formed at 24, but a "free" of size 4 gives no place to go on from, so the
  // search ends before it.
  EXPECT_FALSE(FindChildBox(cursor, BoxSpan{0, 36}, FourCC("mdia"), payloadSize));
}

TEST_F(BoxReaderTest, FindChildBoxSearchesFromTheCursorToTheSpanEnd) {
  // An stsd-like box: 8 bytes of fields (version, flags, count), then the
  // entries; the fields would read as a box of size 0 and type 2.
  ByteCursor& cursor = Over(FullBox("stsd", 0, 0, {U32(2), Box("avc1", Zeros(4)), Box("esds", Zeros(2))}));
  BoxHeader stsd;
  ASSERT_TRUE(ReadBoxHeader(cursor, stsd));
  const BoxSpan payload = PayloadSpan(cursor, stsd);
  // The search goes from the cursor, so the span can stay the whole payload; only its end limits
  // the search.
  cursor.Skip(8);
  uint64_t payloadSize = 0;
  ASSERT_TRUE(FindChildBox(cursor, payload, FourCC("esds"), payloadSize));
  EXPECT_EQ(payloadSize, 2u);
  // "esds" is the last entry and has 2 payload bytes, so its payload starts 2 before the end.
  EXPECT_EQ(cursor.Position(), payload.end - 2);
}

TEST_F(BoxReaderTest, WalkStartsAtItsSpanWhereverTheCursorStands) {
  ByteCursor& cursor = Over(Cat({Box("aaaa", Zeros(4)), Box("bbbb", {}), Box("cccc", {})}));
  // This is where "cccc" starts. A walk that began at the cursor would miss "bbbb" at 12.
  cursor.Seek(20);
  BoxWalk walk(cursor, BoxSpan{12, 28});
  BoxHeader child;
  ASSERT_TRUE(walk.Next(child));
  EXPECT_EQ(TypeText(child.type), "bbbb");
  EXPECT_EQ(walk.Child().start, 20u);
  ASSERT_TRUE(walk.Next(child));
  EXPECT_EQ(TypeText(child.type), "cccc");
  EXPECT_FALSE(walk.Next(child));
}

// NextOfType moves the same walk forward as Next does, so boxes of other types are used up on the
// way.
TEST_F(BoxReaderTest, NextOfTypePassesOverOtherChildren) {
  ByteCursor& cursor =
      Over(Cat({Box("free", Zeros(3)), Box("trex", Zeros(2)), Box("skip", {}), Box("trex", Zeros(5))}));
  BoxWalk walk(cursor, BoxSpan{0, 11 + 10 + 8 + 13});
  BoxHeader child;
  std::vector<uint64_t> payloads;
  while (walk.NextOfType(FourCC("trex"), child)) payloads.push_back(child.payloadSize);
  EXPECT_EQ(payloads, (std::vector<uint64_t>{2, 5}));
  // The "free" at the start was passed over and is not looked at again.
  EXPECT_FALSE(walk.NextOfType(FourCC("free"), child));  // the walk has ended
}

TEST_F(BoxReaderTest, ReadChildrenOfTypeStopsAtTheFirstFailedRead) {
  // The payload sizes 1, 2 and 3 tell the "rdrf" boxes apart in the expected lists.
  const Bytes children = Cat({Box("rdrf", Zeros(1)), Box("free", {}), Box("rdrf", Zeros(2)), Box("rdrf", Zeros(3))});
  struct Case {
    const char* name;
    uint64_t failAtSize;  // the payload size whose read fails; 0 for none
    bool result;
    std::vector<uint64_t> read;
  };
  const Case cases[] = {
      {"all read", 0, true, {1, 2, 3}},
      {"second fails", 2, false, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteCursor& cursor = Over(children);
    std::vector<uint64_t> read;
    const bool result = ReadChildrenOfType(cursor, BoxSpan{0, children.size()}, FourCC("rdrf"),
                                           [&](const BoxSpan& payload) {
                                             // The callback may read straight away, as the cursor
                                             // already stands at the payload.
                                             EXPECT_EQ(payload.start, cursor.Position());
                                             read.push_back(payload.Size());
                                             return payload.Size() != c.failAtSize;
                                           });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(read, c.read);
  }
}

TEST_F(BoxReaderTest, FullBoxHeader) {
  ByteCursor& cursor = Over(FullBox("tkhd", 1, 0x000203, {}));
  // ReadFullBoxHeader reads only the 4 bytes of version and flags, so the size and type must be
  // passed first.
  cursor.Skip(8);
  uint8_t version = 0;
  uint32_t flags = 0;
  ASSERT_TRUE(ReadFullBoxHeader(cursor, version, flags));
  EXPECT_EQ(version, 1);
  EXPECT_EQ(flags, 0x000203u);
  // The box has no payload, so the data ends after the flags.
  EXPECT_FALSE(ReadFullBoxHeader(cursor, version, flags));
  // This is the same cursor object as `cursor`, now attached to 3 of the 4 bytes needed.
  ByteCursor& cut = Over({1, 0, 0});
  EXPECT_FALSE(ReadFullBoxHeader(cut, version, flags));
}

TEST_F(BoxReaderTest, EditEntries) {
  struct Case {
    const char* name;
    uint8_t version;
    Bytes bytes;
    uint64_t duration;
    int64_t mediaTime;
    uint32_t rate;
  };
  // In the 32-bit form the duration is unsigned and the media time signed: 0xFFFFFFFF stays
  // 4294967295 as a duration but becomes -1 as a time. The rate joins its two 16-bit halves, so 2
  // and 1 give 0x20001.
  const Case cases[] = {
      {"v0 empty edit", 0, Cat({U32(5000), U32(0xFFFFFFFF), U16(1), U16(0)}), 5000, -1, 0x10000},
      {"v0 largest times", 0, Cat({U32(0xFFFFFFFF), U32(0x7FFFFFFF), U16(0), U16(0x8000)}), 0xFFFFFFFF, 0x7FFFFFFF,
       0x8000},
      {"v1", 1, Cat({U64(0x123456789A), U64(0x1000000000), U16(2), U16(1)}), 0x123456789A, 0x1000000000, 0x20001},
      {"v1 empty edit", 1, Cat({U64(10), U64(UINT64_MAX), U16(1), U16(0)}), 10, -1, 0x10000},
      {"other versions read as v0", 2, Cat({U32(7), U32(0xFFFFFFFE), U16(1), U16(0)}), 7, -2, 0x10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteCursor& cursor = Over(c.bytes);
    uint64_t duration = 0;
    int64_t mediaTime = 0;
    uint32_t rate = 0;
    ASSERT_TRUE(ReadEditEntry(cursor, c.version, duration, mediaTime, rate));
    EXPECT_EQ(duration, c.duration);
    EXPECT_EQ(mediaTime, c.mediaTime);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(cursor.Position(), c.bytes.size());
    // One byte less than the 12 of version 0 or the 20 of version 1 must fail.
    Bytes cut(c.bytes.begin(), c.bytes.end() - 1);
    EXPECT_FALSE(ReadEditEntry(Over(cut), c.version, duration, mediaTime, rate));
  }
}

TEST_F(BoxReaderTest, BoxRecordIsStoredTopLeftBottomRight) {
  BoxRecord record;
  // In file order these are top 0, left 0, bottom -1 and right 0x0140, which is 320.
  ASSERT_TRUE(ReadBoxRecord(Over({0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x40}), record));
  EXPECT_EQ(record.left, 0);
  EXPECT_EQ(record.top, 0);
  EXPECT_EQ(record.right, 320);
  EXPECT_EQ(record.bottom, -1);

  // Four different values, so any two swapped fields would show.
  ASSERT_TRUE(ReadBoxRecord(Over(Cat({I16(1), I16(2), I16(-300), I16(4)})), record));
  EXPECT_EQ(record.top, 1);
  EXPECT_EQ(record.left, 2);
  EXPECT_EQ(record.bottom, -300);
  EXPECT_EQ(record.right, 4);

  EXPECT_FALSE(ReadBoxRecord(Over(Zeros(7)), record));
}

TEST_F(BoxReaderTest, RgbaPutsRedInTheLowByte) {
  uint32_t rgba = 0;
  // An alpha above 0x7F sets the top bit of the result, so a sign slip in the shift or the join
  // would show here too.
  ASSERT_TRUE(ReadRgba(Over({0x11, 0x22, 0x33, 0xF4}), rgba));
  EXPECT_EQ(rgba, 0xF4332211u);
  EXPECT_FALSE(ReadRgba(Over({0x11, 0x22, 0x33}), rgba));
}

}  // namespace
