#include "codec/parameter_sets.h"

#include <new>

#include "box/fourcc.h"

namespace {

bool IsHevc(uint32_t codecTag) { return codecTag == FourCC("hvc1") || codecTag == FourCC("hev1"); }

// Reads the configuration's NAL units in order; every read is checked
// against its end.
class UnitReader {
 public:
  explicit UnitReader(const SharedBytesRef& bytes) : data_(bytes.Data()), length_(bytes.Length()) {}
  bool Skip(uint32_t count) {
    if (length_ - at_ < count) return false;
    at_ += count;
    return true;
  }
  bool ReadU8(uint32_t& value) {
    if (at_ >= length_) return false;
    value = data_[at_++];
    return true;
  }
  bool ReadBE16(uint32_t& value) {
    uint32_t high = 0;
    uint32_t low = 0;
    if (!ReadU8(high) || !ReadU8(low)) return false;
    value = high << 8 | low;
    return true;
  }
  // One unit of a 16-bit length, appended with its new length prefix.
  bool CopyUnit(uint32_t lengthSize, std::vector<uint8_t>& out) {
    uint32_t size = 0;
    if (!ReadBE16(size) || length_ - at_ < size) return false;
    if (lengthSize < 2 && size > 0xFF) return false;
    for (uint32_t i = lengthSize; i > 0; --i) out.push_back(i > 2 ? 0 : static_cast<uint8_t>(size >> (8 * (i - 1))));
    out.insert(out.end(), data_ + at_, data_ + at_ + size);
    at_ += size;
    return true;
  }

 private:
  const uint8_t* data_;
  uint32_t length_;
  uint32_t at_ = 0;
};

// "avcC": 5 fixed bytes, the sequence parameter sets (count in the low 5
// bits), then the picture parameter sets (count in a whole byte).
bool CopyAvcUnits(UnitReader& reader, uint32_t lengthSize, std::vector<uint8_t>& out) {
  uint32_t count = 0;
  if (!reader.Skip(5) || !reader.ReadU8(count)) return false;
  for (uint32_t i = 0; i < (count & 0x1F); ++i)
    if (!reader.CopyUnit(lengthSize, out)) return false;
  if (!reader.ReadU8(count)) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (!reader.CopyUnit(lengthSize, out)) return false;
  return true;
}

// "hvcC": 22 fixed bytes, then arrays of units, each a type byte and a count.
bool CopyHevcUnits(UnitReader& reader, uint32_t lengthSize, std::vector<uint8_t>& out) {
  uint32_t arrays = 0;
  if (!reader.Skip(22) || !reader.ReadU8(arrays)) return false;
  for (uint32_t a = 0; a < arrays; ++a) {
    uint32_t count = 0;
    if (!reader.Skip(1) || !reader.ReadBE16(count)) return false;
    for (uint32_t i = 0; i < count; ++i)
      if (!reader.CopyUnit(lengthSize, out)) return false;
  }
  return true;
}

}  // namespace

bool CarriesParameterSets(uint32_t codecTag) {
  return codecTag == FourCC("avc1") || codecTag == FourCC("avc3") || IsHevc(codecTag);
}

uint32_t NalLengthSize(uint32_t codecTag, const SharedBytesRef& configuration) {
  const uint32_t at = IsHevc(codecTag) ? 21 : 4;
  if (configuration.Length() <= at) return 0;
  return (configuration.Data()[at] & 3u) + 1;
}

SharedBytesRef InBandParameterSets(uint32_t codecTag, const SharedBytesRef& configuration, uint32_t lengthSize) {
  if (lengthSize < 1 || lengthSize > 4) return {};
  // Each unit grows by at most two bytes, so the result stays near the
  // configuration's own size.
  std::vector<uint8_t> units;
  UnitReader reader(configuration);
  const bool read = IsHevc(codecTag) ? CopyHevcUnits(reader, lengthSize, units)
                                     : CopyAvcUnits(reader, lengthSize, units);
  if (!read || units.empty() || units.size() > UINT32_MAX) return {};
  SharedBytes* bytes = SharedBytesCreateCopy(units.data(), static_cast<uint32_t>(units.size()));
  if (!bytes) throw std::bad_alloc();
  return SharedBytesRef::Adopt(bytes);
}
