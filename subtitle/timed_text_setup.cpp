/*
 * Turns the sample entries of a timed-text track into TimedTextDescription records and later gives
 * the track an ASS script header. ReadTimedTextEntries reads entry after entry through the shared
 * parser.cursor without seeking, so every field read must leave the cursor where the next one
 * starts. FinishTimedTextTracks is a second phase over the whole track list, because the play size
 * comes from a video track that may stand after the text track. The phases meet in codecTag: kTx3g
 * tracks get a header, kText tracks are passed over.
 */
#include "subtitle/timed_text_setup.h"

#include <cstdio>
#include <string>
#include <utility>

#include "box/box_reader.h"
#include "box/sample_description.h"
#include "subtitle/quicktime_text.h"
#include "subtitle/shared_text.h"
#include "subtitle/text_encoding.h"

namespace {

constexpr uint32_t kTx3g = FourCC("tx3g");
constexpr uint32_t kText = FourCC("text");
constexpr uint32_t kFtab = FourCC("ftab");
constexpr uint32_t kVide = FourCC("vide");

// Read stores the description and goes on to the next entry, QuickTimeText ends the reading with
// the track kept, and the other two end it with the TrackOutcome of the same name.
enum class EntryResult { Read, QuickTimeText, Dropped, Fatal };

// Folds only A to Z, on both sides; other units must match exactly. The loop runs to the end of
// `name`, so a shorter text fails inside it and a longer one at the final size check: "SERIF"
// equals "Serif", "Serif2" does not.
bool EqualsIgnoringAsciiCase(const std::u16string& text, const char* name) {
  size_t i = 0;
  for (; name[i] != '\0'; ++i) {
    if (i >= text.size()) return false;
    char16_t unit = text[i];
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
    char expected = name[i];
    if (expected >= 'A' && expected <= 'Z') expected = static_cast<char>(expected - 'A' + 'a');
    if (unit != static_cast<char16_t>(expected)) return false;
  }
  return i == text.size();
}

// The font table follows the default style directly; its records must fit in
// its payload. Gives the description its font name. False drops the track.
bool ReadFontTable(OpenContext& parser, TimedTextDescription& description) {
  ByteCursor& cursor = parser.cursor;
  BoxHeader header;
  // A payload under 2 bytes cannot hold the font count.
  if (!ReadBoxHeader(cursor, header) || header.type != kFtab || header.payloadSize < 2) return false;
  const BoxSpan table = PayloadSpan(cursor, header);
  uint32_t fontCount = 0;
  if (!cursor.ReadBE16(fontCount)) return false;
  for (uint32_t i = 0; i < fontCount; ++i) {
    // The smallest record is 3 bytes: a 2-byte font id and a 1-byte name length.
    if (table.BytesLeft(cursor) < 3) return false;
    uint32_t fontId = 0;
    if (!cursor.ReadBE16(fontId)) return false;
    const int32_t nameLength = cursor.ReadU8();
    // ReadU8 reports the end of data as a negative number, so this test must come before the cast
    // to unsigned below.
    if (nameLength < 0) return false;
    if (static_cast<uint64_t>(nameLength) > table.BytesLeft(cursor)) return false;
    SharedBytesRef nameBytes = NewSharedBytes(static_cast<uint32_t>(nameLength));
    if (!cursor.ReadBytes(nameBytes.MutableData(), nameLength)) return false;
    std::string name = NarrowFromWide(MapFontName(DecodeSampleText(std::move(nameBytes))));
    // A record whose name comes out empty is read past but not stored, so its id finds no font in
    // the search below.
    if (!name.empty()) description.fonts.push_back(FontRecord{fontId, std::move(name)});
  }
  // With duplicate ids the first stored record wins. No match is not a failure: fontName stays as
  // it was.
  for (const FontRecord& font : description.fonts) {
    if (font.fontId != description.defaultStyle.fontId) continue;
    description.fontName = font.name;
    break;
  }
  return true;
}

EntryResult ReadTimedTextEntry(OpenContext& parser, const TrackScratch& scratch, TimedTextDescription& description) {
  ByteCursor& cursor = parser.cursor;
  BoxHeader header;
  if (!ReadBoxHeader(cursor, header)) return EntryResult::Fatal;
  // Taken while the cursor still stands at the start of the payload, from which the span is
  // measured.
  const BoxSpan payload = PayloadSpan(cursor, header);
  // With the extensions, QuickTime's "text" entry too: ffmpeg writes it in
  // the tx3g layout, older QuickTime files in its own.
  const bool textEntry = parser.extensions && header.type == kText;
  if (header.type != kTx3g && !textEntry) return EntryResult::Dropped;
  // A sample entry starts with six reserved bytes before its data reference index.
  cursor.Skip(6);
  uint32_t dataReferenceIndex = 0;
  if (!cursor.ReadBE16(dataReferenceIndex)) return EntryResult::Fatal;
  // Every outcome other than Kept, Fatal included, becomes Dropped here.
  if (CheckDataReference(parser, scratch, dataReferenceIndex) != TrackOutcome::Kept) return EntryResult::Dropped;
  if (textEntry) {
    switch (FindTextEntryLayout(cursor, payload)) {
      case TextEntryLayout::Tx3g:
        break;
      case TextEntryLayout::QuickTime:
        return EntryResult::QuickTimeText;
      case TextEntryLayout::Neither:
        return EntryResult::Dropped;
    }
  }

  // From here on a failed read costs only the track, while the header and data reference reads
  // above return Fatal.
  if (!cursor.ReadBE32(description.displayFlags)) return EntryResult::Dropped;
  // An end of data here reads as -1; the colour read that follows then fails.
  description.horizontalJustification = static_cast<int8_t>(cursor.ReadU8());
  // The cast makes the byte signed, so a stored 0xFF becomes -1.
  description.verticalJustification = static_cast<int8_t>(cursor.ReadU8());
  // The order of the conditions is the order in the file: 4 bytes of colour, 8 of box, 12 of
  // style, then the font table.
  if (!ReadRgba(cursor, description.backgroundColor) || !ReadBoxRecord(cursor, description.textBox) ||
      !ReadStyleRecord(parser.cursor, description.defaultStyle) || !ReadFontTable(parser, description))
    return EntryResult::Dropped;
  return EntryResult::Read;
}

// The first video track from index `from` on, or kNoTrack.
const Mp4Track* FindVideoTrack(const TrackList& tracks) {
  // The result points into `tracks`, so it holds only while the list is not resized.
  for (const Mp4Track& track : tracks)
    if (track.handlerType == kVide) return &track;
  return nullptr;
}

std::string AssScriptHeader(int32_t playResX, int32_t playResY) {
  char text[512];
  // The fixed text and two numbers of at most 11 characters stay well below 512, so snprintf cuts
  // nothing and its result is the true length.
  const int length = std::snprintf(text, sizeof(text),
                                   "[Script Info]\n"
                                   "ScriptType: v4.00++\n"
                                   "ScaledBorderAndShadow: yes\n"
                                   "PlayResX: %d\n"
                                   "PlayResY: %d\n"
                                   "\n"
                                   "[V4++ Styles]\n"
                                   "Style: Text,Arial,12,&H00ffffff,&H0000ffff,&H00000000,&H80000000,0,0,0,0,"
                                   "100,100,0,0.00,3,0,0,2,0,0,0,0,1,1\n",
                                   playResX, playResY);
  return std::string(text, static_cast<size_t>(length));
}

}  // namespace

TrackOutcome ReadTimedTextEntries(OpenContext& parser, Mp4Track& track, TrackScratch& scratch, uint32_t entryCount) {
  // Set before the loop, so a track with an entry count of 0 is still kept as tx3g and gets a
  // script header.
  track.codecTag = kTx3g;
  // Entries follow one another where the last font record ended; each read
  // consumes file bytes, so a large count ends at the end of the data.
  for (uint32_t i = 0; i < entryCount; ++i) {
    // A new description for each entry, so the fonts of one never carry over into the next.
    TimedTextDescription description;
    switch (ReadTimedTextEntry(parser, scratch, description)) {
      case EntryResult::Fatal:
        return TrackOutcome::Fatal;
      case EntryResult::Dropped:
        return TrackOutcome::Dropped;
      case EntryResult::QuickTimeText:
        // Its samples hold plain text whichever entry they name, so the
        // first entry decides the track and the others are not read.
        if (i != 0) return TrackOutcome::Dropped;
        track.codecTag = kText;
        return TrackOutcome::Kept;
      case EntryResult::Read:
        track.textDescriptions.push_back(std::move(description));
        break;
    }
  }
  return TrackOutcome::Kept;
}

// Reads 12 bytes: three 16-bit fields, two single bytes and a 4-byte colour. Fields are written as
// they are read, so after a failure `style` may be half filled.
bool ReadStyleRecord(ByteCursor& cursor, StyleRecord& style) {
  if (!cursor.ReadBE16(style.startChar) || !cursor.ReadBE16(style.endChar) || !cursor.ReadBE16(style.fontId))
    return false;
  const int32_t faceFlags = cursor.ReadU8();
  const int32_t fontSize = cursor.ReadU8();
  if (faceFlags < 0 || fontSize < 0) return false;
  style.faceFlags = static_cast<uint32_t>(faceFlags);
  style.fontSize = static_cast<uint32_t>(fontSize);
  return ReadRgba(cursor, style.textColor);
}

std::u16string MapFontName(const std::u16string& name) {
  if (EqualsIgnoringAsciiCase(name, "Serif")) return u"Times New Roman";
  if (EqualsIgnoringAsciiCase(name, "Sans-Serif")) return u"Lucida Sans Unicode";
  if (EqualsIgnoringAsciiCase(name, "Monospace")) return u"Courier New";
  return name;
}

void FinishTimedTextTracks(TrackList& tracks) {
  const Mp4Track* video = FindVideoTrack(tracks);
  // The integer parts of the 16.16 track-header size, 0 included.
  const int32_t playResX = video ? static_cast<int32_t>(video->displayWidth >> 16) : 640;
  // Only a missing video track gives 640 x 480. A displayHeight of 0x04380000 gives 1080.
  const int32_t playResY = video ? static_cast<int32_t>(video->displayHeight >> 16) : 480;
  for (Mp4Track& track : tracks) {
    if (track.codecTag != kTx3g) continue;
    // Replaces whatever codecPrivate held.
    track.codecPrivate = SharedBytesFromText(AssScriptHeader(playResX, playResY));
    track.widthOrChannels = static_cast<uint32_t>(playResX);
    track.heightOrSampleRate = static_cast<uint32_t>(playResY);
  }
}
