// The parser's property bag: the file keys, the "Redirect." keys and their
// parsing, the forwarded "FileTime", and the two settings.
#include <gtest/gtest.h>

#include "platform/oleauto.h"
#include "platform/wide_text.h"
#include "plugin/parser_properties.h"
#include "tests/plugin/parser_fixture.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/test_text.h"

namespace mp4test {
namespace {

// A value of another type becomes a marker text, so a wrong type shows up as a failed comparison
// and bstrVal is not read.
std::string TextOf(const VARIANT& value) {
  if (value.vt != VT_BSTR) return "<not a string>";
  return Utf8FromUtf16(BstrText(value.bstrVal));
}

// Calls the property functions directly on a movie filled in by hand, so keys and values are
// tested without a parser object or a file.
class FilePropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VariantInit(&value);
    movie.duration = 2000000000;
    movie.scanPosition = 4242;
    movie.redirects.Append(RedirectEntry{"url ", "http://example.com/movie.mov"});
    // The explicit lengths keep the bytes after the embedded zero, which a plain literal would
    // lose. The entry really holds 4 and 12 bytes, and the reads have to cut them at the zero.
    movie.redirects.Append(RedirectEntry{std::string("al\0s", 4), std::string("first\0second", 12)});
  }
  void TearDown() override { VariantClear(&value); }

  HRESULT Read(const WCHAR* name, IByteSource* from = nullptr) {
    // Clearing first frees a string left by the previous read. It also empties the type, because a
    // variant that holds another type than the one produced is refused.
    VariantClear(&value);
    return ReadFileProperty(movie, settings, from, name, &value, nullptr);
  }

  Movie movie;
  OpenSettings settings;
  VARIANT value;
};

TEST_F(FilePropertiesTest, DurationAndSegmentTopAreUnsigned64BitValues) {
  ASSERT_EQ(Read(WIDE("Duration")), S_OK);
  EXPECT_EQ(value.vt, VT_UI8);
  EXPECT_EQ(value.ullVal, 2000000000u);
  ASSERT_EQ(Read(WIDE("SegmentTop")), S_OK);
  EXPECT_EQ(value.ullVal, 4242u);
}

TEST_F(FilePropertiesTest, AVariantHoldingAnotherTypeIsRefusedAndKept) {
  value.vt = VT_I4;
  value.lVal = 7;
  // The function is called directly here, since the Read helper would clear the variant before the
  // call.
  EXPECT_EQ(ReadFileProperty(movie, settings, nullptr, WIDE("Duration"), &value, nullptr), E_FAIL);
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, 7);

  value.vt = VT_BSTR;
  value.bstrVal = SysAllocStringLen(WIDE("keep"), 4);
  // The refused string is neither freed nor overwritten, so it still belongs to the caller, and
  // TearDown frees whatever is left.
  EXPECT_EQ(ReadFileProperty(movie, settings, nullptr, WIDE("Duration"), &value, nullptr), E_FAIL);
  EXPECT_EQ(TextOf(value), "keep");

  VariantClear(&value);
  value.vt = VT_UI8;  // a value of the produced type is replaced
  value.ullVal = 5;
  EXPECT_EQ(ReadFileProperty(movie, settings, nullptr, WIDE("Duration"), &value, nullptr), S_OK);
  EXPECT_EQ(value.ullVal, 2000000000u);
}

TEST_F(FilePropertiesTest, AvoidSeeksHidesSegmentTop) {
  settings.avoidSeeks = true;
  // The hidden key gives the same answer as an unknown one, although the movie still holds 4242.
  EXPECT_EQ(Read(WIDE("SegmentTop")), E_INVALIDARG);
  EXPECT_EQ(value.vt, VT_EMPTY);
  EXPECT_EQ(Read(WIDE("Duration")), S_OK);
}

TEST_F(FilePropertiesTest, RedirectKeysGiveTheEntryTextsUpToTheirFirstZeroByte) {
  ASSERT_EQ(Read(WIDE("Redirect.0.Type")), S_OK);
  EXPECT_EQ(TextOf(value), "url ");
  ASSERT_EQ(Read(WIDE("Redirect.0.Ref")), S_OK);
  EXPECT_EQ(TextOf(value), "http://example.com/movie.mov");
  ASSERT_EQ(Read(WIDE("Redirect.1.Type")), S_OK);
  EXPECT_EQ(TextOf(value), "al");
  ASSERT_EQ(Read(WIDE("Redirect.1.Ref")), S_OK);
  EXPECT_EQ(TextOf(value), "first");
  // Leading zeros are accepted, so "01" selects entry 1.
  ASSERT_EQ(Read(WIDE("Redirect.01.Ref")), S_OK);
  EXPECT_EQ(TextOf(value), "first");
  // The index wraps as a 32-bit number: 4294967297 is 1.
  ASSERT_EQ(Read(WIDE("Redirect.4294967297.Type")), S_OK);
  EXPECT_EQ(TextOf(value), "al");
}

TEST_F(FilePropertiesTest, UnknownAndMalformedKeysAreInvalidArguments) {
  // The movie has entries 0 and 1, so index 2 is the first one out of range. Other keys lack a
  // digit or a dot, differ in case, or have extra characters. 4294967296 wraps to the existing
  // entry 0, so that key fails on "Typ" alone. The two settings can be written but not read.
  const WCHAR* const keys[] = {
      WIDE("Redirect.2.Ref"),
      WIDE("Redirect..Ref"),
      WIDE("Redirect.0Ref"),
      WIDE("Redirect.0.type"),
      WIDE("Redirect.0."),
      WIDE("Redirect.0"),
      WIDE("Redirect."),
      WIDE("Redirect.x.Ref"),
      WIDE("Redirect.0.Refs"),
      WIDE("Redirect.-1.Ref"),
      WIDE("Redirect.4294967296.Typ"),
      WIDE("duration"),
      WIDE("Duration "),
      WIDE(""),
      WIDE("Extensions"),
      WIDE("AvoidSeeks"),
      WIDE("Redirect"),
  };
  for (const WCHAR* key : keys) {
    SCOPED_TRACE(Utf8FromUtf16(AsUtf16(key)));
    EXPECT_EQ(Read(key), E_INVALIDARG);
    EXPECT_EQ(value.vt, VT_EMPTY);
  }
}

TEST_F(FilePropertiesTest, NullArgumentsAreRefused) {
  EXPECT_EQ(ReadFileProperty(movie, settings, nullptr, nullptr, &value, nullptr), E_POINTER);
  EXPECT_EQ(ReadFileProperty(movie, settings, nullptr, WIDE("Duration"), nullptr, nullptr), E_POINTER);
  EXPECT_EQ(WriteFileSetting(settings, nullptr, &value), E_POINTER);
  EXPECT_EQ(WriteFileSetting(settings, WIDE("AvoidSeeks"), nullptr), E_POINTER);
}

TEST_F(FilePropertiesTest, FileTimeIsTheSourcesAnswer) {
  // A missing source and a source without a property bag give the same answer, so a caller cannot
  // tell the two apart.
  EXPECT_EQ(Read(WIDE("FileTime")), E_NOINTERFACE);  // no source
  const hostkit::ComPtr<RecordingByteSource> plain = RecordingByteSource::Create({});
  EXPECT_EQ(Read(WIDE("FileTime"), plain.Get()), E_NOINTERFACE);
  const hostkit::ComPtr<RecordingByteSource> withBag = RecordingByteSource::Create({});
  withBag->EnablePropertyBag(0x01D9000012345678ull);
  ASSERT_EQ(Read(WIDE("FileTime"), withBag.Get()), S_OK);
  EXPECT_EQ(value.vt, VT_UI8);
  EXPECT_EQ(value.ullVal, 0x01D9000012345678ull);
  EXPECT_EQ(withBag->PropertyReadCount(), 1u);
  // Asking the source for its bag takes a reference, which has been given back by the time the
  // read returns.
  EXPECT_EQ(withBag->RefCount(), 1u);
}

TEST_F(FilePropertiesTest, SettingsAreConvertedToBooleansInPlace) {
  for (const WCHAR* name : {WIDE("AvoidSeeks"), WIDE("Extensions")}) {
    SCOPED_TRACE(Utf8FromUtf16(AsUtf16(name)));
    // The reference selects the field that belongs to the name, so both settings go through the
    // same steps.
    bool& setting = std::u16string_view(AsUtf16(name)) == u"AvoidSeeks" ? settings.avoidSeeks : settings.extensions;
    EXPECT_FALSE(setting);
    value.vt = VT_I4;
    value.lVal = 1;
    ASSERT_EQ(WriteFileSetting(settings, name, &value), S_OK);
    // The caller's own variant is changed: the integer 1 comes back as VARIANT_TRUE, which is -1
    // and not 1.
    EXPECT_EQ(value.vt, VT_BOOL);
    EXPECT_EQ(value.boolVal, VARIANT_TRUE);
    EXPECT_TRUE(setting);

    // A value that cannot become a boolean leaves the setting as it was.
    VariantClear(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocStringLen(WIDE("not a flag"), 10);
    // Only failure is required here, and failing HRESULT values are negative. The setting is true
    // at this point, so a change to false would be noticed.
    EXPECT_LT(WriteFileSetting(settings, name, &value), 0);
    EXPECT_TRUE(setting);

    VariantClear(&value);
    value.vt = VT_I4;
    value.lVal = 0;
    ASSERT_EQ(WriteFileSetting(settings, name, &value), S_OK);
    EXPECT_FALSE(setting);
  }
  value.vt = VT_I4;
  value.lVal = 1;
  // "Duration" can be read but not written, and setting names are case-sensitive. Both are refused
  // before any conversion, so the variant is still an integer afterwards.
  EXPECT_EQ(WriteFileSetting(settings, WIDE("Duration"), &value), E_INVALIDARG);
  EXPECT_EQ(WriteFileSetting(settings, WIDE("avoidSeeks"), &value), E_INVALIDARG);
  EXPECT_EQ(value.vt, VT_I4);
}

using ParserPropertiesTest = ParserTest;

TEST_F(ParserPropertiesTest, TheObjectServesTheFileKeysWithoutBeingOpened) {
  // An unopened parser reports a duration of zero as a normal value. UINT64_MAX would mean that
  // the read itself failed.
  EXPECT_EQ(ReadUInt64(WIDE("Duration")), 0u);
  VARIANT value;
  EXPECT_EQ(ReadProperty(WIDE("FileTime"), value), E_NOINTERFACE);
  EXPECT_EQ(ReadProperty(WIDE("Redirect.0.Type"), value), E_INVALIDARG);
  EXPECT_EQ(bag->Read(nullptr, &value, nullptr), E_POINTER);
  EXPECT_EQ(bag->Write(WIDE("AvoidSeeks"), nullptr), E_POINTER);
}

TEST_F(ParserPropertiesTest, FileTimeIsForwardedToTheOpenedSource) {
  TrackSpec video;
  video.sampleEntries = {VideoSampleEntry("avc1", 16, 16, Box("avcC", Bytes{1, 0x64, 0, 0x1F, 0xFF, 0xE0, 0}))};
  video.samples = {Bytes(8, 1)};
  MovieSpec movie;
  movie.tracks = {video};
  source = RecordingByteSource::Create(BuildMovieFile(movie).bytes);
  // The bag has to be enabled on the source before the parser reads from it. The fixture's Open
  // creates its own plain source, so this test calls the parser directly.
  source->EnablePropertyBag(99);
  ASSERT_EQ(parser->Open(source.Get(), 0, sink.Get(), allocator.Get()), S_OK);
  EXPECT_EQ(ReadUInt64(WIDE("FileTime")), 99u);
  EXPECT_EQ(ReadUInt64(WIDE("Duration")), 1000000u);
}

TEST_F(ParserPropertiesTest, RedirectsOfAReferenceMovieAreServed) {
  // The reference size of 6 counts the five characters of "a.mov" and the zero byte after them.
  // The value read back ends before that zero.
  const Bytes file =
      Cat({FileTypeBox(),
           Box("moov",
               {MovieHeaderBox(600, 0),
                Box("rmra", {Box("rmda", {FullBox("rdrf", 0, 0, {Type("url "), U32(6), Text("a.mov"), U8(0)})})})})});
  ASSERT_EQ(Open(file), S_FALSE);
  VARIANT value;
  ASSERT_EQ(ReadProperty(WIDE("Redirect.0.Type"), value), S_OK);
  EXPECT_EQ(TextOf(value), "url ");
  // ReadProperty initializes the variant without freeing it, so the string from the last read has
  // to be released first.
  VariantClear(&value);
  ASSERT_EQ(ReadProperty(WIDE("Redirect.0.Ref"), value), S_OK);
  EXPECT_EQ(TextOf(value), "a.mov");
  VariantClear(&value);
  EXPECT_EQ(ReadProperty(WIDE("Redirect.1.Ref"), value), E_INVALIDARG);
}

}  // namespace
}  // namespace mp4test
