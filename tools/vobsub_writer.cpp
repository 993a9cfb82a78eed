#include "tools/vobsub_writer.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t kPackSize = 2048;
constexpr size_t kPackHeaderSize = 14;
constexpr size_t kPesFixedSize = 9;  // start code, stream id, length, two flag bytes, header data length
constexpr size_t kPtsSize = 5;
constexpr size_t kSubstreamSize = 1;
constexpr size_t kPaddingHeaderSize = 6;
constexpr uint8_t kSubstream = 0x20;  // the first subpicture stream
constexpr uint32_t kMuxRate = 25200;  // 10.08 Mbit/s in units of 50 bytes/s, the DVD rate

// The two-letter idx code of a three-letter code (both bibliographic and
// terminology forms); others are written as they are, "und" as "--".
std::string IdxLanguage(std::string_view code) {
  static const char* const kCodes[][2] = {
      {"eng", "en"}, {"fre", "fr"}, {"fra", "fr"}, {"ger", "de"}, {"deu", "de"}, {"spa", "es"}, {"ita", "it"},
      {"por", "pt"}, {"dut", "nl"}, {"nld", "nl"}, {"swe", "sv"}, {"nor", "no"}, {"dan", "da"}, {"fin", "fi"},
      {"ice", "is"}, {"isl", "is"}, {"pol", "pl"}, {"cze", "cs"}, {"ces", "cs"}, {"slo", "sk"}, {"slk", "sk"},
      {"hun", "hu"}, {"rum", "ro"}, {"ron", "ro"}, {"gre", "el"}, {"ell", "el"}, {"tur", "tr"}, {"rus", "ru"},
      {"ukr", "uk"}, {"bul", "bg"}, {"hrv", "hr"}, {"srp", "sr"}, {"slv", "sl"}, {"heb", "he"}, {"ara", "ar"},
      {"per", "fa"}, {"fas", "fa"}, {"hin", "hi"}, {"tha", "th"}, {"vie", "vi"}, {"ind", "id"}, {"may", "ms"},
      {"msa", "ms"}, {"chi", "zh"}, {"zho", "zh"}, {"jpn", "ja"}, {"kor", "ko"}, {"cat", "ca"}, {"baq", "eu"},
      {"eus", "eu"}, {"glg", "gl"}, {"est", "et"}, {"lav", "lv"}, {"lit", "lt"},
  };
  if (code.empty() || code == "und") return "--";
  for (const auto& pair : kCodes)
    if (code == pair[0]) return pair[1];
  return std::string(code);
}

// The 90 kHz clock of a time, within the 33 bits the stream carries.
uint64_t Clock90k(int64_t ns) {
  const uint64_t value = static_cast<uint64_t>(ns < 0 ? 0 : ns);
  return (value / 100000 * 9 + value % 100000 * 9 / 100000) & ((uint64_t{1} << 33) - 1);
}

void AppendPackHeader(uint64_t scr, std::string* out) {
  const uint8_t bytes[kPackHeaderSize] = {
      0x00, 0x00, 0x01, 0xBA,
      static_cast<uint8_t>(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03)),
      static_cast<uint8_t>(scr >> 20),
      static_cast<uint8_t>(0x04 | ((scr >> 12) & 0xF8) | ((scr >> 13) & 0x03)),
      static_cast<uint8_t>(scr >> 5),
      static_cast<uint8_t>(0x04 | ((scr << 3) & 0xF8)),  // the clock extension is 0
      0x01,
      static_cast<uint8_t>(kMuxRate >> 14),
      static_cast<uint8_t>(kMuxRate >> 6),
      static_cast<uint8_t>(((kMuxRate << 2) & 0xFC) | 0x03),
      0xF8,  // no pack stuffing
  };
  out->append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void AppendPts(uint64_t pts, std::string* out) {
  const uint8_t bytes[kPtsSize] = {
      static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)),
      static_cast<uint8_t>(pts >> 22),
      static_cast<uint8_t>(0x01 | ((pts >> 14) & 0xFE)),
      static_cast<uint8_t>(pts >> 7),
      static_cast<uint8_t>(0x01 | ((pts << 1) & 0xFE)),
  };
  out->append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void AppendU16(size_t value, std::string* out) {
  out->push_back(static_cast<char>(value >> 8));
  out->push_back(static_cast<char>(value & 0xFF));
}

// One subpicture in as many 2048-byte packs as it needs; the first packet
// carries the time.
void AppendSubpicture(std::string_view payload, uint64_t pts, std::string* sub) {
  size_t offset = 0;
  for (bool first = true; first || offset < payload.size(); first = false) {
    const size_t header = kPackHeaderSize + kPesFixedSize + (first ? kPtsSize : 0) + kSubstreamSize;
    const size_t chunk = std::min(kPackSize - header, payload.size() - offset);
    const size_t gap = kPackSize - header - chunk;
    // A gap too small for a padding packet is filled inside the packet header.
    const size_t stuffing = gap < kPaddingHeaderSize ? gap : 0;
    const size_t headerData = (first ? kPtsSize : 0) + stuffing;
    AppendPackHeader(pts, sub);
    sub->append("\x00\x00\x01\xBD", 4);
    AppendU16(3 + headerData + kSubstreamSize + chunk, sub);
    sub->push_back(static_cast<char>(0x81));                 // MPEG-2 packet, original
    sub->push_back(static_cast<char>(first ? 0x80 : 0x00));  // the PTS flag
    sub->push_back(static_cast<char>(headerData));
    if (first) AppendPts(pts, sub);
    sub->append(stuffing, '\xFF');
    sub->push_back(static_cast<char>(kSubstream));
    sub->append(payload.substr(offset, chunk));
    if (gap >= kPaddingHeaderSize) {
      sub->append("\x00\x00\x01\xBE", 4);
      AppendU16(gap - kPaddingHeaderSize, sub);
      sub->append(gap - kPaddingHeaderSize, '\xFF');
    }
    offset += chunk;
  }
}

}  // namespace

VobSubFiles BuildVobSub(std::string_view header, std::string_view language,
                        const std::vector<TimedPayload>& subpictures) {
  VobSubFiles files;
  // Readers recognise an idx by its first line.
  files.idx = "# VobSub index file, v7 (do not modify this line!)\n";
  files.idx.append(header);
  if (!files.idx.empty() && files.idx.back() != '\n') files.idx.push_back('\n');
  files.idx += "\n# Language index in use\nlangidx: 0\nid: " + IdxLanguage(language) + ", index: 0\n";
  for (const TimedPayload& subpicture : subpictures) {
    if (subpicture.bytes.empty()) continue;
    char position[32];
    std::snprintf(position, sizeof position, "%09llx", static_cast<unsigned long long>(files.sub.size()));
    files.idx += "timestamp: " + ClockTime(subpicture.startNs, ':') + ", filepos: " + position + "\n";
    AppendSubpicture(subpicture.bytes, Clock90k(subpicture.startNs), &files.sub);
  }
  return files;
}
