// The media header ("mdhd") and the handler ("hdlr") of a track, and
// QuickTime's Macintosh language codes with their ISO 639-2/T equivalents.
#include "box/media_header.h"

#include <cstring>
#include <iterator>

#include "box/edit_list.h"

namespace {

// Handler names are short texts; a box claiming more holds no name.
constexpr uint64_t kMaxHandlerName = 0xFFFF;

void SetLanguage(char (&language)[4], const char* code) { std::memcpy(language, code, 4); }

bool IsLetterField(uint32_t field) { return field >= 1 && field <= 26; }

// A counted (Pascal) name is a length byte below 32 followed by exactly that
// many bytes; it is moved to the front of the buffer.
uint32_t UncountName(uint8_t* name, uint32_t length) {
  if (length == 0 || name[0] >= 32 || length != name[0] + 1u) return length + 1;
  std::memmove(name, name + 1, length - 1);
  return length;
}

}  // namespace

void DecodeLanguage(uint32_t code, char (&language)[4]) {
  if (code == 0) return;
  // QuickTime stores Macintosh language codes below 0x400, where no packed
  // ISO code can lie.
  if (code < 0x400) {
    const char* iso = MacLanguageToIso(code);
    SetLanguage(language, iso ? iso : "und");
    return;
  }
  const uint32_t fields[3] = {(code >> 10) & 31, (code >> 5) & 31, code & 31};
  if (!IsLetterField(fields[0]) || !IsLetterField(fields[1]) || !IsLetterField(fields[2])) {
    SetLanguage(language, "und");
    return;
  }
  for (int i = 0; i < 3; ++i) language[i] = static_cast<char>(fields[i] + 0x60);
  language[3] = 0;
}

bool ReadMediaHeader(OpenContext& parser, Mp4Track& track, TrackScratch& scratch) {
  ByteCursor& cursor = parser.cursor;
  uint8_t version = 0;
  uint32_t flags = 0;
  if (!ReadFullBoxHeader(cursor, version, flags)) return false;
  // Creation and modification times, the timescale, then the duration (not kept).
  cursor.Skip(version == 1 ? 16 : 8);
  uint32_t timescale = 0;
  uint64_t duration = 0;
  uint32_t shortDuration = 0;
  if (!cursor.ReadBE32(timescale)) return false;
  const bool durationRead = version == 1 ? cursor.ReadBE64(duration) : cursor.ReadBE32(shortDuration);
  if (!durationRead) return false;
  track.timescale = timescale;
  if (timescale == 0) {
    parser.ReportError("mdhd timescale is zero.");
    return false;
  }
  uint32_t language = 0;
  if (!cursor.ReadBE16(language)) return false;
  DecodeLanguage(language & 0x7FFF, track.language);
  ApplyEmptyEditDelay(parser, track, scratch);
  return true;
}

bool ReadHandler(OpenContext& parser, Mp4Track& track, const BoxSpan& box) {
  ByteCursor& cursor = parser.cursor;
  uint8_t version = 0;
  uint32_t flags = 0;
  if (!ReadFullBoxHeader(cursor, version, flags)) return false;
  // pre_defined (QuickTime: component type), then reserved words (QuickTime:
  // manufacturer, flags, flags mask) around the handler type.
  cursor.Skip(4);
  if (!cursor.ReadBE32(track.handlerType)) return false;
  cursor.Skip(12);
  if (parser.extensions && track.handlerType == FourCC("sbtl")) track.handlerType = FourCC("text");

  // The name is the rest of the box; one too short for its fields, or of an
  // absurd size, has an empty name.
  uint64_t rest = box.BytesLeft(cursor);
  if (rest > kMaxHandlerName) rest = 0;
  const uint32_t length = static_cast<uint32_t>(rest);
  // A name the file does not hold fails like its read would, having cost
  // only the bytes that were there.
  ByteBufferRef stored;
  if (!ReadGrowingBytes(cursor, length, stored)) return false;
  SharedBytesRef name = SharedBytesRef::Adopt(SharedBytesCreate(length + 1));
  if (!name.Get()) return false;
  uint8_t* bytes = name.MutableData();
  if (length) std::memcpy(bytes, stored.Data(), length);
  name.Get()->length = UncountName(bytes, length);
  // Always zero-terminated, whether or not the file stored a terminator.
  bytes[name.Length() - 1] = 0;
  track.name = std::move(name);
  return true;
}

namespace {

// Indexed by the Macintosh code; null where the code is unassigned.
constexpr const char* kMacLanguages[] = {
    "eng", "fra", "deu", "ita", "nld", "swe", "spa", "dan", "por", "nor",  //   0
    "heb", "jpn", "ara", "fin", "ell", "isl", "mlt", "tur", "hrv", "zho",  //  10
    "urd", "hin", "tha", "kor", "lit", "pol", "hun", "est", "lav", "sme",  //  20
    "fao", "fas", "rus", "zho", "nld", "gle", "sqi", "ron", "ces", "slk",  //  30
    "slv", "yid", "srp", "mkd", "bul", "ukr", "bel", "uzb", "kaz", "aze",  //  40
    "aze", "hye", "kat", "mol", "kir", "tgk", "tuk", "mon", "mon", "pus",  //  50
    "kur", "kas", "snd", "bod", "nep", "san", "mar", "ben", "asm", "guj",  //  60
    "pan", "ori", "mal", "kan", "tam", "tel", "sin", "mya", "khm", "lao",  //  70
    "vie", "ind", "tgl", "msa", "msa", "amh", "tir", "orm", "som", "swa",  //  80
    "kin", "run", "nya", "mlg", "epo", nullptr, nullptr, nullptr, nullptr, nullptr,  //  90
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 100
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 110
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "cym", "eus",  // 120
    "cat", "lat", "que", "grn", "aym", "tat", "uig", "dzo", "jav", "sun",  // 130
    "glg", "afr", "bre", "iku", "gla", "glv", "gle", "ton", "ell", "kal",  // 140
    "aze", "nno",                                                          // 150
};
static_assert(std::size(kMacLanguages) == 152, "Macintosh language codes run from 0 to 151");

}  // namespace

const char* MacLanguageToIso(uint32_t code) {
  return code < std::size(kMacLanguages) ? kMacLanguages[code] : nullptr;
}
