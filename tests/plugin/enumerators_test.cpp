// The track, edition and chapter enumerators and their items: counts and
// results of Next/Skip/Reset/Clone, interface sets, and what they keep alive.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "box/fourcc.h"
#include "host/host_interfaces.h"
#include "hostkit/com_ptr.h"
#include "hostkit/ref_counted.h"
#include "platform/oleauto.h"
#include "plugin/class_id.h"
#include "plugin/class_object.h"
#include "plugin/enumerators.h"
#include "plugin/module.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/recording_allocator.h"
#include "tests/support/recording_byte_source.h"

namespace {

using hostkit::ComPtr;

// Stands for the parser object: the enumerators only hold it.
class FakeParser final : public IUnknown, public hostkit::RefCounted {
 public:
  explicit FakeParser(bool* destroyed) : destroyed_(destroyed) {}
  ~FakeParser() override { *destroyed_ = true; }
  // Every interface is refused, IUnknown included, so an enumerator can do little more with this
  // object than count references on it.
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override { return ReleaseCount(); }

 private:
  bool* destroyed_;
};

template <typename T>
ComPtr<T> Query(IUnknown* object, REFIID iid) {
  // A refusal is recorded as a failed check but does not stop the test, so the caller may get an
  // empty pointer. On success the reference taken by QueryInterface belongs to the returned
  // ComPtr.
  ComPtr<T> result;
  EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(result.Put())), S_OK);
  return result;
}

// Reads an unsigned property of an item as a number (VT_UI4 or VT_UI8).
uint64_t ReadNumber(IUnknown* item, const char16_t* name) {
  ComPtr<IPropertyBag> bag = Query<IPropertyBag>(item, IID_IPropertyBag);
  if (!bag) return ~uint64_t{0};
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(bag->Read(name, &value, nullptr), S_OK) << "reading a property of an item";
  // The type tag chooses the union member: a VT_UI4 value fills only ulVal, so reading it as
  // ullVal could pick up stale upper bytes.
  const uint64_t number = value.vt == VT_UI8 ? value.ullVal : value.ulVal;
  VariantClear(&value);
  return number;
}

uint64_t TrackType(IUnknown* item) { return ReadNumber(item, u"Type"); }

// Holds what Next hands out, so every item is released.
struct Items {
  explicit Items(size_t count) : slots(count, nullptr) {}
  ~Items() { Clear(); }
  // Each slot is set to null after its release, so clearing twice, as Put and then the destructor
  // do, releases nothing a second time.
  void Clear() {
    for (IUnknown*& item : slots) {
      if (item) item->Release();
      item = nullptr;
    }
  }
  // Items from an earlier call are released first, so the same slots can be passed to Next
  // repeatedly. Next must not be asked for more items than the count given to the constructor,
  // since the array has no further room.
  IUnknown** Put() {
    Clear();
    return slots.data();
  }
  std::vector<IUnknown*> slots;
};

// The fixture owns the records and passes their addresses to the enumerators, so tracks_ and
// chapters_ must outlive each enumerator and item. Members are destroyed in reverse order, so
// parser_ goes first and the parser's destructor can still set parserDestroyed_.
class EnumeratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Adopt takes over the reference the new object starts with, which leaves the count at 1 as
    // long as no enumerator or item holds the parser.
    parser_ = ComPtr<FakeParser>::Adopt(new FakeParser(&parserDestroyed_));
    // Three tracks told apart by their "Type": video 1, audio 2, subtitle 17.
    ASSERT_TRUE(tracks_.Resize(3));
    tracks_[0].handlerType = FourCC("vide");
    tracks_[1].handlerType = FourCC("soun");
    tracks_[2].handlerType = FourCC("text");
  }

  ComPtr<IEnumUnknown> Tracks() {
    ComPtr<IEnumUnknown> tracks;
    EXPECT_EQ(CreateTrackEnumerator(parser_.Get(), &tracks_, tracks.Put()), S_OK);
    return tracks;
  }

  ComPtr<IEnumUnknown> Editions() {
    ComPtr<IEnumUnknown> editions;
    EXPECT_EQ(CreateEditionEnumerator(parser_.Get(), &chapters_, editions.Put()), S_OK);
    return editions;
  }

  // The chapter enumerator of the one edition.
  ComPtr<IEnumUnknown> Chapters() {
    // The edition enumerator is a temporary and the edition item is released on return, so the
    // caller holds only what Query returned.
    Items edition(1);
    EXPECT_EQ(Editions()->Next(1, edition.Put(), nullptr), S_OK);
    if (!edition.slots[0]) return {};
    return Query<IEnumUnknown>(edition.slots[0], IID_IEnumUnknown);
  }

  void AddChapters(std::initializer_list<uint64_t> starts) {
    for (uint64_t start : starts) {
      ChapterRecord record;
      // The Start property reads back as 100 times the number stored here: 10 gives 1000.
      record.start = start;
      ASSERT_TRUE(chapters_.Append(std::move(record)));
    }
  }

  bool parserDestroyed_ = false;
  TrackList tracks_;
  ChapterArray chapters_;
  ComPtr<FakeParser> parser_;
};

TEST_F(EnumeratorTest, NextHandsOutAsManyTracksAsAreLeft) {
  ComPtr<IEnumUnknown> tracks = Tracks();
  Items items(2);
  ULONG fetched = 99;
  EXPECT_EQ(tracks->Next(2, items.Put(), &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(TrackType(items.slots[0]), 1u);
  EXPECT_EQ(TrackType(items.slots[1]), 2u);

  EXPECT_EQ(tracks->Next(2, items.Put(), &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(TrackType(items.slots[0]), 17u);
  // Put emptied both slots before the call, so null shows that Next handed out nothing beyond the
  // one track left.
  EXPECT_EQ(items.slots[1], nullptr);

  EXPECT_EQ(tracks->Next(1, items.Put(), &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(items.slots[0], nullptr);

  // Nothing asked, nothing missing.
  EXPECT_EQ(tracks->Next(0, nullptr, &fetched), S_OK);
  EXPECT_EQ(fetched, 0u);
}

TEST_F(EnumeratorTest, EveryNextMakesFreshItems) {
  ComPtr<IEnumUnknown> tracks = Tracks();
  Items first(1), second(1);
  ASSERT_EQ(tracks->Next(1, first.Put(), nullptr), S_OK);
  ASSERT_EQ(tracks->Reset(), S_OK);
  ASSERT_EQ(tracks->Next(1, second.Put(), nullptr), S_OK);
  // The first item is still held while the second is made, so the two cannot share an address by
  // reuse, and different pointers mean different objects.
  EXPECT_NE(first.slots[0], second.slots[0]);
  EXPECT_EQ(TrackType(second.slots[0]), 1u);
}

TEST_F(EnumeratorTest, SkipPastTheEndKeepsThePosition) {
  ComPtr<IEnumUnknown> tracks = Tracks();
  Items items(1);
  // Only three tracks exist, so a skip of four is refused as a whole and the next item is still
  // the first track.
  EXPECT_EQ(tracks->Skip(4), S_FALSE);
  ASSERT_EQ(tracks->Next(1, items.Put(), nullptr), S_OK);
  EXPECT_EQ(TrackType(items.slots[0]), 1u);

  ASSERT_EQ(tracks->Reset(), S_OK);
  EXPECT_EQ(tracks->Skip(3), S_OK);
  ULONG fetched = 99;
  EXPECT_EQ(tracks->Next(1, items.Put(), &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(tracks->Skip(0), S_OK);
  EXPECT_EQ(tracks->Skip(1), S_FALSE);
  // From position 3 a 32-bit sum would wrap around to 2 and look like a valid position, so this
  // catches an end check that adds without regard to overflow.
  EXPECT_EQ(tracks->Skip(0xFFFFFFFFu), S_FALSE);

  ASSERT_EQ(tracks->Reset(), S_OK);
  ASSERT_EQ(tracks->Next(1, items.Put(), nullptr), S_OK);
  EXPECT_EQ(TrackType(items.slots[0]), 1u);
}

TEST_F(EnumeratorTest, CloneStartsWhereTheOriginalIsAndMovesAlone) {
  ComPtr<IEnumUnknown> tracks = Tracks();
  ASSERT_EQ(tracks->Skip(1), S_OK);
  ComPtr<IEnumUnknown> clone;
  ASSERT_EQ(tracks->Clone(clone.Put()), S_OK);
  ASSERT_TRUE(clone);
  EXPECT_NE(clone.Get(), tracks.Get());

  Items items(2);
  ASSERT_EQ(clone->Next(2, items.Put(), nullptr), S_OK);
  EXPECT_EQ(TrackType(items.slots[0]), 2u);
  EXPECT_EQ(TrackType(items.slots[1]), 17u);

  ASSERT_EQ(tracks->Next(1, items.Put(), nullptr), S_OK);
  EXPECT_EQ(TrackType(items.slots[0]), 2u);

  // A clone of the edition enumerator is one too.
  ComPtr<IEnumUnknown> editions = Editions();
  ComPtr<IEnumUnknown> editionClone;
  ASSERT_EQ(editions->Clone(editionClone.Put()), S_OK);
  // With one edition, Skip(1) succeeds only from the start, so S_OK from both shows that their
  // positions are separate.
  EXPECT_EQ(editionClone->Skip(1), S_OK);
  EXPECT_EQ(editions->Skip(1), S_OK);
}

TEST_F(EnumeratorTest, NullPointersAreRefused) {
  ComPtr<IEnumUnknown> tracks = Tracks();
  // Null is refused here because one item is asked for; with a count of 0 it is accepted.
  EXPECT_EQ(tracks->Next(1, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(tracks->Clone(nullptr), E_POINTER);
  // The fetched count may be left out.
  Items items(1);
  EXPECT_EQ(tracks->Next(1, items.Put(), nullptr), S_OK);
  EXPECT_NE(items.slots[0], nullptr);

  EXPECT_EQ(CreateTrackEnumerator(parser_.Get(), &tracks_, nullptr), E_POINTER);
  // A pointer that is not null to begin with shows that the failing call clears the output.
  IEnumUnknown* none = reinterpret_cast<IEnumUnknown*>(1);
  EXPECT_EQ(CreateEditionEnumerator(nullptr, &chapters_, &none), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
}

TEST_F(EnumeratorTest, OneEditionEvenWithoutChapters) {
  ComPtr<IEnumUnknown> editions = Editions();
  Items items(1);
  ULONG fetched = 0;
  ASSERT_EQ(editions->Next(1, items.Put(), &fetched), S_OK);
  ASSERT_EQ(fetched, 1u);
  // The edition item answers IEnumUnknown itself and lists its chapters that way; without chapters
  // the list is empty rather than missing.
  ComPtr<IEnumUnknown> chapters = Query<IEnumUnknown>(items.slots[0], IID_IEnumUnknown);
  ASSERT_TRUE(chapters);
  Items chapter(1);
  EXPECT_EQ(chapters->Next(1, chapter.Put(), &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);

  EXPECT_EQ(editions->Next(1, items.Put(), &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
}

TEST_F(EnumeratorTest, ChaptersComeInArrayOrder) {
  // The starts neither rise nor fall steadily, so any sorting by the enumerator would change the
  // sequence.
  AddChapters({600000000, 10, 300000000});
  ComPtr<IEnumUnknown> chapters = Chapters();
  ASSERT_TRUE(chapters);
  Items items(4);
  ULONG fetched = 0;
  EXPECT_EQ(chapters->Next(4, items.Put(), &fetched), S_FALSE);
  ASSERT_EQ(fetched, 3u);
  EXPECT_EQ(ReadNumber(items.slots[0], u"Start"), 60000000000u);
  EXPECT_EQ(ReadNumber(items.slots[1], u"Start"), 1000u);
  EXPECT_EQ(ReadNumber(items.slots[2], u"Start"), 30000000000u);
}

// Which interfaces each kind answers, and what its property bag does with a
// key no bag knows.
TEST_F(EnumeratorTest, EachKindAnswersItsInterfaceSet) {
  AddChapters({1});
  ComPtr<IEnumUnknown> tracks = Tracks();
  ComPtr<IEnumUnknown> editions = Editions();
  ComPtr<IEnumUnknown> chapters = Chapters();
  Items track(1), chapter(1);
  ASSERT_EQ(tracks->Next(1, track.Put(), nullptr), S_OK);
  ASSERT_EQ(chapters->Next(1, chapter.Put(), nullptr), S_OK);

  // The read and write results matter only for kinds with a property bag: those of
  // EditionEnumerator are not compared, because the loop moves on when there is no bag.
  const struct {
    const char* kind;
    IUnknown* object;
    bool enumerates;
    bool hasPropertyBag;
    HRESULT read;
    HRESULT write;
  } cases[] = {
      {"TrackEnumerator", tracks.Get(), true, true, E_NOTIMPL, E_NOTIMPL},
      {"EditionEnumerator", editions.Get(), true, false, S_OK, S_OK},
      {"ChapterEnumerator", chapters.Get(), true, true, E_NOTIMPL, E_NOTIMPL},
      {"TrackObject", track.slots[0], false, true, E_INVALIDARG, E_INVALIDARG},
      {"ChapterObject", chapter.slots[0], false, true, E_INVALIDARG, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    void* found = reinterpret_cast<void*>(1);
    EXPECT_EQ(c.object->QueryInterface(IID_IEnumUnknown, &found), c.enumerates ? S_OK : E_NOINTERFACE);
    // This relies on a refusing QueryInterface to set found to null; the starting value 1 would
    // otherwise be released as if it were an object.
    if (found) static_cast<IUnknown*>(found)->Release();
    EXPECT_EQ(c.object->QueryInterface(IID_IClassFactory, &found), E_NOINTERFACE);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(c.object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    // One identity, whichever interface it is asked through.
    ComPtr<IUnknown> identity = Query<IUnknown>(c.object, IID_IUnknown);
    ComPtr<IPropertyBag> bag;
    const HRESULT hasBag = c.object->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(bag.Put()));
    EXPECT_EQ(hasBag, c.hasPropertyBag ? S_OK : E_NOINTERFACE);
    if (!bag) continue;
    // COM requires that asking for IUnknown gives the same pointer through every interface of an
    // object, which is how callers tell whether two pointers mean one object.
    EXPECT_EQ(Query<IUnknown>(bag.Get(), IID_IUnknown).Get(), identity.Get());
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(bag->Read(u"Nothing.Like.This", &value, nullptr), c.read);
    EXPECT_EQ(bag->Write(u"Nothing.Like.This", &value), c.write);
  }
}

TEST_F(EnumeratorTest, AnItemKeepsTheParserAlive) {
  Items items(1);
  {
    ComPtr<IEnumUnknown> tracks = Tracks();
    ASSERT_EQ(tracks->Next(1, items.Put(), nullptr), S_OK);
  }
  parser_.Reset();  // the host lets go of the parser
  // The enumerator is gone and the fixture's own reference is dropped, so the item alone holds the
  // parser.
  EXPECT_FALSE(parserDestroyed_);
  EXPECT_EQ(TrackType(items.slots[0]), 1u);  // the records are still there
  items.Clear();
  EXPECT_TRUE(parserDestroyed_);
}

TEST_F(EnumeratorTest, EveryLiveObjectLocksTheModule) {
  const long before = ModuleLockCount();
  {
    ComPtr<IEnumUnknown> editions = Editions();
    EXPECT_EQ(ModuleLockCount(), before + 1);
    // Chapters also makes an edition enumerator on the way, but that is gone by the return, so the
    // count rises by just one.
    ComPtr<IEnumUnknown> chapters = Chapters();
    EXPECT_EQ(ModuleLockCount(), before + 2);
    ComPtr<IEnumUnknown> clone;
    ASSERT_EQ(chapters->Clone(clone.Put()), S_OK);
    EXPECT_EQ(ModuleLockCount(), before + 3);
  }
  EXPECT_EQ(ModuleLockCount(), before);
  EXPECT_EQ(parser_->RefCount(), 1u);
}

TEST_F(EnumeratorTest, ThreadsSharingAnEnumeratorNeverGetTheSamePosition) {
  constexpr uint64_t kChapters = 2000;
  for (uint64_t i = 0; i < kChapters; ++i) AddChapters({i});
  ComPtr<IEnumUnknown> chapters = Chapters();
  ASSERT_TRUE(chapters);
  std::vector<uint64_t> seen[2];
  auto drain = [&](std::vector<uint64_t>& starts) {
    for (;;) {
      Items items(3);
      ULONG fetched = 0;
      chapters->Next(3, items.Put(), &fetched);
      // Only an empty batch ends the loop, not S_FALSE: 2000 is not a multiple of 3, so some batch
      // comes back short yet still has items to record.
      if (fetched == 0) return;
      for (ULONG i = 0; i < fetched; ++i) starts.push_back(ReadNumber(items.slots[i], u"Start") / 100);
    }
  };
  // Each thread writes to its own vector, so the enumerator is what they compete for. Without
  // std::ref, std::thread would copy the vector instead of passing the original.
  std::thread other(drain, std::ref(seen[1]));
  drain(seen[0]);
  other.join();
  std::vector<uint64_t> all = seen[0];
  all.insert(all.end(), seen[1].begin(), seen[1].end());
  std::sort(all.begin(), all.end());
  // A position given out twice or lost shows up in the total or in the sorted starts, which must
  // be exactly 0 to 1999.
  ASSERT_EQ(all.size(), kChapters);
  for (uint64_t i = 0; i < kChapters; ++i) ASSERT_EQ(all[i], i);
}

// The way a host gets there: class factory, parser, Open, EnumTracks.
TEST(EnumeratorThroughParser, TracksOfAnOpenedFile) {
  mp4test::MovieSpec movie;
  for (const char* handler : {"vide", "soun"}) {
    mp4test::TrackSpec track;
    track.handler = handler;
    track.sampleEntries = {handler == std::string("vide")
                               ? mp4test::VideoSampleEntry("avc1", 320, 240, mp4test::Box("avcC", mp4test::Bytes{1, 2, 3}))
                               : mp4test::SoundSampleEntry("sowt", 2, 16, 48000)};
    track.samples = {mp4test::Bytes(10, 0xAA), mp4test::Bytes(12, 0xBB)};
    movie.tracks.push_back(track);
  }
  ComPtr<mp4test::RecordingByteSource> source = mp4test::RecordingByteSource::Create(mp4test::BuildMovieFile(movie).bytes);
  ComPtr<mp4test::RecordingAllocator> allocator = mp4test::RecordingAllocator::Create();

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(GetClassObject(CLSID_Mp4Parser, IID_IClassFactory, reinterpret_cast<void**>(factory.Put())), S_OK);
  ComPtr<IMediaParser> parser;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IMediaParser, reinterpret_cast<void**>(parser.Put())), S_OK);
  ASSERT_EQ(parser->Open(source.Get(), 0, nullptr, allocator.Get()), S_OK);

  ComPtr<IEnumUnknown> tracks;
  ASSERT_EQ(parser->EnumTracks(tracks.Put()), S_OK);
  // From here the test holds the parser only through the enumerator, and Next must still be able
  // to read its tracks.
  parser.Reset();
  Items items(3);
  ULONG fetched = 0;
  EXPECT_EQ(tracks->Next(3, items.Put(), &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(TrackType(items.slots[0]), 1u);
  EXPECT_EQ(TrackType(items.slots[1]), 2u);
}

}  // namespace
