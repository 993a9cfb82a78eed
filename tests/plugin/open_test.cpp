// Open: the top-level scan, its messages and results, what a failed Open
// leaves behind, and the parser object's COM identity.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin/module.h"
#include "plugin/parser_factory.h"
#include "tests/plugin/parser_fixture.h"
#include "tests/support/movie_fixtures.h"

namespace mp4test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The text as the sink receives it, with the "MP4: " prefix already in front.
const char kNeedsSeeking[] = "MP4: This MP4 file requires a seekable source.";

// Sample i holds 10 + i % 7 bytes, each with the value i, so a delivered frame shows which sample
// it came from: sample 8 is 11 bytes of 8. The track lasts samples * delta / timescale seconds, so
// 5 samples of 40 at 1000 give 0.2 s, read back as 200000000 ns.
TrackSpec VideoTrack(uint32_t timescale, uint32_t samples, uint32_t delta) {
  TrackSpec track;
  track.timescale = timescale;
  track.sampleDelta = delta;
  track.width = 320;
  track.height = 240;
  track.sampleEntries = {VideoSampleEntry("avc1", 320, 240, Box("avcC", Bytes{1, 0x64, 0, 0x1F, 0xFF, 0xE0, 0}))};
  for (uint32_t i = 0; i < samples; ++i) track.samples.push_back(Bytes(10 + i % 7, static_cast<uint8_t>(i)));
  return track;
}

// With movieFirst false the media data comes before the movie, so a scan has to get past it to
// find the tracks.
MovieFile OneTrackFile(bool movieFirst = true) {
  MovieSpec movie;
  movie.tracks = {VideoTrack(1000, 5, 40)};
  movie.movieFirst = movieFirst;
  return BuildMovieFile(movie);
}

// The file with `box` inserted right after its 24-byte "ftyp".
Bytes InsertAfterFileType(const Bytes& file, const Bytes& box) {
  // The bytes after the insertion move, but the sample offsets stored in the movie are not
  // rewritten. Tests that use this helper therefore check results, messages and scan positions,
  // and read no frames.
  Bytes result(file.begin(), file.begin() + 24);
  Append(result, box);
  result.insert(result.end(), file.begin() + 24, file.end());
  return result;
}

// The movie has a header and one reference but no track, so a redirect is all that Open can find
// in it. The text is stored without a closing zero byte, and its size field counts just the
// characters.
Bytes ReferenceMovie(std::string_view type, std::string_view ref) {
  return Box(
      "moov",
      {MovieHeaderBox(600, 0),
       Box("rmra",
           {Box("rmda", {FullBox("rdrf", 0, 0, {Type(type), U32(static_cast<uint32_t>(ref.size())), Text(ref)})})})});
}

using OpenTest = ParserTest;

TEST_F(OpenTest, FileTypeMovieAndMediaDataOpenAndTheScanReachesTheEnd) {
  const MovieFile file = OneTrackFile();
  // Byte 3 is the low byte of the big-endian size that starts the file. InsertAfterFileType and
  // the tests that expect a scan position of 24 depend on this value.
  ASSERT_EQ(file.bytes[3], 24);  // the ftyp is 24 bytes
  EXPECT_EQ(Open(file.bytes), S_OK);
  EXPECT_THAT(Messages(), IsEmpty());
  EXPECT_EQ(ReadUInt64(WIDE("SegmentTop")), file.bytes.size());
  EXPECT_EQ(OpenedMovie().tracks.Count(), 1u);
  EXPECT_EQ(ReadAll().size(), 5u);
}

TEST_F(OpenTest, AvoidSeeksEndsTheScanRightAfterTheMovie) {
  const MovieFile file = OneTrackFile();
  // The setting has to be written before Open, because the scan is what it changes.
  ASSERT_EQ(SetAvoidSeeks(true), S_OK);
  EXPECT_EQ(Open(file.bytes), S_OK);
  EXPECT_THAT(Messages(), IsEmpty());
  // Written after Open the setting only hides "SegmentTop": the last header
  // the scan began to read was the movie's.
  ASSERT_EQ(SetAvoidSeeks(false), S_OK);
  EXPECT_EQ(ReadUInt64(WIDE("SegmentTop")), file.movieOffset);
  EXPECT_EQ(ReadAll().size(), 5u);
}

TEST_F(OpenTest, AvoidSeeksRefusesMediaDataBeforeTheMovie) {
  ASSERT_EQ(SetAvoidSeeks(true), S_OK);
  // The media data comes first here, so reaching the movie would mean skipping over it, and Open
  // gives up with a message instead.
  EXPECT_EQ(Open(OneTrackFile(false).bytes), E_FAIL);
  EXPECT_THAT(Messages(), ElementsAre(kNeedsSeeking));
}

TEST_F(OpenTest, AvoidSeeksAllowsBoxesUpTo65536PayloadBytesBeforeTheMovie) {
  const MovieFile file = OneTrackFile();
  ASSERT_EQ(SetAvoidSeeks(true), S_OK);
  // The limit counts the payload without the 8-byte header and is inclusive: 65536 bytes pass
  // here, while 65537 bytes fail below.
  EXPECT_EQ(Open(InsertAfterFileType(file.bytes, Box("free", Zeros(65536)))), S_OK);
  EXPECT_THAT(Messages(), IsEmpty());

  // A parser that has opened a file refuses another Open, so the second case needs a new one. The
  // bag must be fetched again as well, or the setting would go to the old parser. The sink is
  // kept, which works because the first Open left no message in it.
  parser = CreateParser();
  parser->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(bag.Put()));
  ASSERT_EQ(SetAvoidSeeks(true), S_OK);
  EXPECT_EQ(Open(InsertAfterFileType(file.bytes, Box("free", Zeros(65537)))), E_FAIL);
  EXPECT_THAT(Messages(), ElementsAre(kNeedsSeeking));
}

TEST_F(OpenTest, WithoutAvoidSeeksLargeBoxesAndMediaDataFirstAreSkipped) {
  // This file has both things that the setting refuses: media data before the movie and a box of
  // more than 65536 payload bytes.
  EXPECT_EQ(Open(InsertAfterFileType(OneTrackFile(false).bytes, Box("free", Zeros(70000)))), S_OK);
  EXPECT_THAT(Messages(), IsEmpty());
}

TEST_F(OpenTest, ANonPrintableTypeEndsTheScanAfterAParsedMovie) {
  const MovieFile file = OneTrackFile();
  Bytes bytes = file.bytes;
  // 0x7F is the first value above the printable ASCII range. The size of 16 is valid, so the type
  // alone stops the scan. The tracks are already known by then, so Open still succeeds, and
  // "SegmentTop" stays at the start of this header.
  Append(bytes, Cat({U32(16), Bytes{'f', 'r', 'e', 0x7F}, Zeros(8)}));
  Append(bytes, Box("moov", Zeros(4)));  // never reached
  EXPECT_EQ(Open(bytes), S_OK);
  EXPECT_EQ(ReadUInt64(WIDE("SegmentTop")), file.bytes.size());
}

TEST_F(OpenTest, ANonPrintableTypeBeforeTheMovieFailsOpen) {
  // 0x1F is the last value below the space character. The scan stops at offset 24, right after the
  // "ftyp", with no movie parsed, so the same condition that was harmless after a movie now fails
  // Open.
  const Bytes bytes = InsertAfterFileType(OneTrackFile().bytes, Cat({U32(8), Bytes{0x1F, 'r', 'e', 'e'}}));
  EXPECT_EQ(Open(bytes), E_FAIL);
  EXPECT_EQ(ReadUInt64(WIDE("SegmentTop")), 24u);
}

TEST_F(OpenTest, ABoxOfSizeZeroIsEmptyAndTheScanGoesOnAfterItsHeader) {
  const MovieFile file = OneTrackFile();
  Bytes bytes = file.bytes;
  // The zero size counts as a bare 8-byte header, so the next header is read 8 bytes further on,
  // where the "skip" box starts.
  Append(bytes, RawBox(0, "free"));
  Append(bytes, Box("skip", Zeros(4)));
  EXPECT_EQ(Open(bytes), S_OK);
  EXPECT_EQ(ReadUInt64(WIDE("SegmentTop")), bytes.size());
}

TEST_F(OpenTest, AMediaDataOfSizeZeroHasItsPayloadReadAsHeaders) {
  // The payload of an "mdat" that runs to the end of the file reads as a
  // header whose type is not printable.
  Bytes bytes = OneTrackFile().bytes;
  const uint64_t mdatOfSizeZero = bytes.size();
  Append(bytes, RawBox(0, "mdat"));
  // Read as a header, these bytes give a size of 12 and the type 00 01 02 03. The scan stops
  // there, 8 bytes after the start of the "mdat", and the movie parsed earlier keeps the result at
  // S_OK.
  Append(bytes, Bytes{0, 0, 0, 12, 0x00, 0x01, 0x02, 0x03, 9, 9, 9, 9});
  EXPECT_EQ(Open(bytes), S_OK);
  EXPECT_EQ(ReadUInt64(WIDE("SegmentTop")), mdatOfSizeZero + 8);
}

TEST_F(OpenTest, ABoxSmallerThanItsHeaderEndsTheScan) {
  const MovieFile file = OneTrackFile();
  Bytes bytes = file.bytes;
  // A size of 5 cannot cover the 8-byte header. Unlike a size of zero, it ends the scan, so
  // "SegmentTop" stays at this box and the one appended next is not reached.
  Append(bytes, RawBox(5, "free", Zeros(16)));
  Append(bytes, RawBox(0, "free"));
  EXPECT_EQ(Open(bytes), S_OK);
  EXPECT_EQ(ReadUInt64(WIDE("SegmentTop")), file.bytes.size());

  parser = CreateParser();
  parser->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(bag.Put()));
  // A 32-bit size of 1 means that a 64-bit size follows the type, which makes the header 16 bytes
  // long. The 12 given here is more than a short header but less than this one, so the scan ends
  // at 24, before the movie.
  EXPECT_EQ(Open(InsertAfterFileType(file.bytes, Cat({U32(1), Type("free"), U64(12)}))), E_FAIL);
  EXPECT_EQ(ReadUInt64(WIDE("SegmentTop")), 24u);
}

TEST_F(OpenTest, AFileTypeOfFewerThanEightBytesIsReported) {
  // The box is 12 bytes long, which leaves a 4-byte payload: a major brand without the minor
  // version.
  const Bytes bytes = Cat({RawBox(12, "ftyp", Type("isom")), Box("moov", Zeros(8))});
  EXPECT_EQ(Open(bytes), E_FAIL);
  EXPECT_THAT(Messages(), ElementsAre("MP4: ftyp box is too small."));
}

TEST_F(OpenTest, ASecondFileTypeEndsTheScan) {
  const MovieFile file = OneTrackFile();
  // The second "ftyp" starts at 24 and the scan stops on it without a message. The movie behind it
  // is not reached, hence the failure.
  EXPECT_EQ(Open(InsertAfterFileType(file.bytes, FileTypeBox())), E_FAIL);
  EXPECT_THAT(Messages(), IsEmpty());
  EXPECT_EQ(ReadUInt64(WIDE("SegmentTop")), 24u);
}

TEST_F(OpenTest, AMovieWithoutTracksIsReportedAndALaterMovieCanStillSucceed) {
  const Bytes emptyMovie = Box("moov", MovieHeaderBox(1000, 0));
  EXPECT_EQ(Open(Cat({FileTypeBox(), emptyMovie})), E_FAIL);
  EXPECT_THAT(Messages(), ElementsAre("MP4: no supported tracks found."));

  parser = CreateParser();
  parser->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(bag.Put()));
  // With a new sink, the message expected below can only come from the second Open.
  sink = hostkit::ErrorSink::Create();
  // The empty movie is met first and reported, yet the scan goes on to the complete one. A message
  // in the sink therefore does not mean that Open failed.
  EXPECT_EQ(Open(InsertAfterFileType(OneTrackFile().bytes, emptyMovie)), S_OK);
  EXPECT_THAT(Messages(), ElementsAre("MP4: no supported tracks found."));
}

TEST_F(OpenTest, AReferenceMovieWithoutTracksGivesSFalse) {
  // S_FALSE is a success code, so a caller that tests with SUCCEEDED must look at the exact value
  // to learn that there is a redirect and nothing to play.
  EXPECT_EQ(Open(Cat({FileTypeBox(), ReferenceMovie("url ", "http://example.com/a.mov")})), S_FALSE);
  EXPECT_THAT(Messages(), IsEmpty());
  EXPECT_EQ(OpenedMovie().redirects.Count(), 1u);
  EXPECT_THAT(ReadAll(), IsEmpty());
}

TEST_F(OpenTest, TheFileDurationIsTheLongestTrack) {
  MovieSpec movie;
  // The first track lasts 48 * 1000 / 48000 = 1 s and the second 20 * 100 / 1000 = 2 s. The first
  // has more ticks, 48000 against 2000, so the comparison has to be made in time and not in ticks.
  movie.tracks = {VideoTrack(48000, 48, 1000), VideoTrack(1000, 20, 100)};
  EXPECT_EQ(Open(BuildMovieFile(movie).bytes), S_OK);
  EXPECT_EQ(ReadUInt64(WIDE("Duration")), 2000000000u);
}

TEST_F(OpenTest, TheStartOffsetPlacesTheFileInTheSource) {
  const MovieFile file = OneTrackFile();
  // The fixture puts 1000 zero bytes in front of the file. "SegmentTop" counts from the start of
  // the source, while the sample offsets count from the start of the file, so the payloads match
  // only if the start is added to them.
  EXPECT_EQ(Open(file.bytes, 1000), S_OK);
  EXPECT_EQ(ReadUInt64(WIDE("SegmentTop")), 1000 + file.bytes.size());
  const std::vector<DeliveredFrame> frames = ReadAll();
  ASSERT_EQ(frames.size(), 5u);
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].payload, Bytes(10 + i % 7, static_cast<uint8_t>(i)));
}

TEST_F(OpenTest, ASecondOpenFailsAndChangesNothing) {
  ASSERT_EQ(Open(OneTrackFile().bytes), S_OK);
  EXPECT_EQ(source->RefCount(), 2u);  // ours and the parser's
  MovieSpec longer;
  // This movie would give two tracks and 50 * 40 / 1000 = 2 s, so any part of it that replaced the
  // first movie would show in the checks below.
  longer.tracks = {VideoTrack(1000, 50, 40), VideoTrack(1000, 50, 40)};
  const hostkit::ComPtr<RecordingAllocator> secondAllocator = RecordingAllocator::Create();
  const hostkit::ComPtr<RecordingByteSource> second = RecordingByteSource::Create(BuildMovieFile(longer).bytes);
  EXPECT_EQ(parser->Open(second.Get(), 0, sink.Get(), secondAllocator.Get()), E_FAIL);
  // One reference is the test's own. Together with the call count of zero, this shows that the
  // refusal comes before the new source is kept or read.
  EXPECT_EQ(second->RefCount(), 1u);
  EXPECT_EQ(secondAllocator->RefCount(), 1u);
  EXPECT_EQ(second->CallCount(), 0u);
  EXPECT_EQ(OpenedMovie().tracks.Count(), 1u);
  EXPECT_EQ(ReadUInt64(WIDE("Duration")), 200000000u);
  EXPECT_EQ(ReadAll().size(), 5u);
}

TEST_F(OpenTest, AFailedOpenLetsGoOfEverythingAndALaterOpenStartsClean) {
  // The first track is kept, then the second fails the whole parse.
  MovieSpec broken;
  broken.tracks = {VideoTrack(1000, 100, 40), VideoTrack(1000, 3, 40)};
  // This adds a second "stts" to the one that the builder writes for the track.
  broken.tracks[1].moreSampleTable = FullBox("stts", 0, 0, {U32(1), U32(3), U32(40)});
  EXPECT_EQ(Open(BuildMovieFile(broken).bytes), E_FAIL);
  EXPECT_THAT(Messages(), ElementsAre("MP4: duplicate stts."));
  EXPECT_EQ(source->RefCount(), 1u);
  EXPECT_EQ(allocator->RefCount(), 1u);
  EXPECT_EQ(OpenedMovie().tracks.Count(), 0u);
  EXPECT_EQ(ReadUInt64(WIDE("Duration")), 0u);
  EXPECT_THAT(ReadAll(), IsEmpty());
  EXPECT_EQ(parser->SeekTo(0), S_OK);

  // The same parser is used again: a failed Open does not use up the single Open that an object
  // allows.
  EXPECT_EQ(Open(OneTrackFile().bytes), S_OK);
  EXPECT_EQ(OpenedMovie().tracks.Count(), 1u);
  EXPECT_EQ(ReadUInt64(WIDE("Duration")), 200000000u);
  EXPECT_EQ(ReadAll().size(), 5u);
}

TEST_F(OpenTest, NullArgumentsAreRefused) {
  const hostkit::ComPtr<RecordingByteSource> file = RecordingByteSource::Create(OneTrackFile().bytes);
  EXPECT_EQ(parser->Open(nullptr, 0, sink.Get(), allocator.Get()), E_POINTER);
  EXPECT_EQ(parser->Open(file.Get(), 0, sink.Get(), nullptr), E_POINTER);
  EXPECT_EQ(file->CallCount(), 0u);
  EXPECT_EQ(parser->ReadFrame(0, nullptr), E_POINTER);
  EXPECT_EQ(parser->EnumTracks(nullptr), E_POINTER);
  EXPECT_EQ(parser->EnumEditions(nullptr), E_POINTER);
  hostkit::ComPtr<IChapterList> chapters;
  ASSERT_EQ(parser->QueryInterface(IID_IChapterList, reinterpret_cast<void**>(chapters.Put())), S_OK);
  EXPECT_EQ(chapters->GetChapterList(nullptr), E_POINTER);
  // A sink is optional.
  EXPECT_EQ(parser->Open(file.Get(), 0, nullptr, allocator.Get()), S_OK);
}

TEST_F(OpenTest, MessagesReachTheSinkWithTheirPrefixOnlyDuringOpen) {
  ASSERT_EQ(SetAvoidSeeks(true), S_OK);
  // The payload is only 8 bytes, far below the 65536 allowed for other boxes, so that allowance
  // does not extend to media data.
  EXPECT_EQ(Open(Cat({FileTypeBox(), Box("mdat", Zeros(8))})), E_FAIL);
  EXPECT_THAT(Messages(), ElementsAre(kNeedsSeeking));
  EXPECT_EQ(sink->MalformedCount(), 0u);
  // The parser has given back its reference to the sink by the time Open returns.
  EXPECT_EQ(sink->RefCount(), 1u);
}

TEST_F(OpenTest, BeforeOpenThereAreNoFramesAndSeekingDoesNothing) {
  EXPECT_EQ(parser->SeekTo(1000), S_OK);
  EXPECT_THAT(ReadAll(), IsEmpty());
  EXPECT_EQ(allocator->Allocations().size(), 0u);
}

TEST_F(OpenTest, TheUnusedSlotsAreNotImplemented) {
  EXPECT_EQ(parser->Reserved4(), E_NOTIMPL);
  EXPECT_EQ(parser->Reserved5(), E_NOTIMPL);
  EXPECT_EQ(parser->Reserved8(), E_NOTIMPL);
}

TEST(ParserObjectTest, QueryInterfaceAnswersItsFourInterfacesWithOneIdentity) {
  const hostkit::ComPtr<IMediaParser> parser = CreateParser();
  ASSERT_TRUE(parser);
  hostkit::ComPtr<IUnknown> identity;
  ASSERT_EQ(parser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.Put())), S_OK);
  // The identity is the IMediaParser pointer itself.
  EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(parser.Get()));
  // Interface pointers of one object may differ from each other. COM compares objects by the
  // pointer each gives for IUnknown, so every answer is asked for that first.
  for (const IID* iid : {&IID_IMediaParser, &IID_IPropertyBag, &IID_IChapterList}) {
    hostkit::ComPtr<IUnknown> answer;
    ASSERT_EQ(parser->QueryInterface(*iid, reinterpret_cast<void**>(answer.Put())), S_OK);
    hostkit::ComPtr<IUnknown> again;
    ASSERT_EQ(answer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(again.Put())), S_OK);
    EXPECT_EQ(again.Get(), identity.Get());
  }
  // Starting from a non-null value makes it visible that a refused request sets the pointer to
  // null.
  void* none = reinterpret_cast<void*>(uintptr_t{1});
  EXPECT_EQ(parser->QueryInterface(IID_IEnumUnknown, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(parser->QueryInterface(IID_IByteSource, &none), E_NOINTERFACE);
}

TEST(ParserObjectTest, ALiveParserHoldsTheModule) {
  // The count covers the whole module, so the test compares against its starting value and not
  // against zero.
  const long before = ModuleLockCount();
  hostkit::ComPtr<IMediaParser> parser = CreateParser();
  ASSERT_TRUE(parser);
  EXPECT_EQ(ModuleLockCount(), before + 1);
  parser.Reset();
  EXPECT_EQ(ModuleLockCount(), before);
}

// An outer object that counts the references the inner parser hands to it.
class OuterUnknown final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The count is a plain number and reaching zero deletes nothing, so the object can live on the
  // stack.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  ULONG refs = 1;
};

TEST(ParserObjectTest, AnAggregatedParserDelegatesToItsOuterObject) {
  OuterUnknown outer;
  void* object = nullptr;
  // While aggregating, a caller may ask only for IUnknown, because the outer object needs the
  // inner one's own IUnknown to control its lifetime.
  EXPECT_EQ(CreateMp4Parser(&outer, IID_IMediaParser, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(CreateMp4Parser(&outer, IID_IUnknown, &object), S_OK);
  IUnknown* inner = static_cast<IUnknown*>(object);
  IMediaParser* parser = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_IMediaParser, reinterpret_cast<void**>(&parser)), S_OK);
  EXPECT_EQ(outer.refs, 2u);  // the interface's reference went to the outer object
  // References on the parser's interface are counted by the outer object, so this takes it from 2
  // to 1 and leaves the inner count alone.
  parser->Release();
  EXPECT_EQ(outer.refs, 1u);
  // The inner IUnknown keeps its own count, and this drops its last reference while the outer
  // object still exists.
  EXPECT_EQ(inner->Release(), 0u);
}

}  // namespace
}  // namespace mp4test
