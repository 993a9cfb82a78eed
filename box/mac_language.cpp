// QuickTime's Macintosh language codes and their ISO 639-2/T equivalents.
#include <cstdint>
#include <iterator>

#include "box/track_parts.h"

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
// The lookup is purely positional, so one entry lost or added would shift every later code. This
// catches a changed count (fifteen rows of ten plus two), but not two entries swapped.
static_assert(std::size(kMacLanguages) == 152, "Macintosh language codes run from 0 to 151");

}  // namespace

// The result points at a string literal, so it stays valid and is not to be freed. DecodeLanguage
// copies four bytes from it, so each non-null entry needs three letters and its terminator.
const char* MacLanguageToIso(uint32_t code) {
  // DecodeLanguage passes codes up to 0x3FF, far beyond the table, so the bound must be tested
  // before indexing: 151 gives "nno", 95 a null from the table, 152 a null from the test.
  return code < std::size(kMacLanguages) ? kMacLanguages[code] : nullptr;
}
