#include "codec/track_properties.h"

#include <cstring>

#include "codec/codec_table.h"
#include "codec/property_setters.h"

namespace {

constexpr uint32_t kTypeVideo = 1;
constexpr uint32_t kTypeAudio = 2;
constexpr uint32_t kTypeSubtitle = 17;

// Keys are compared exactly: case-sensitive, whole string.
bool NameIs(LPCWSTR name, const char* key) {
  for (; *key; ++name, ++key)
    if (*name != static_cast<char16_t>(*key)) return false;
  return *name == 0;
}

uint32_t TrackTypeNumber(uint32_t handlerType) {
  switch (handlerType) {
    case FourCC("vide"):
      return kTypeVideo;
    case FourCC("soun"):
      return kTypeAudio;
    case FourCC("subp"):
    case FourCC("text"):
      return kTypeSubtitle;
    default:
      return 0;
  }
}

HRESULT SetPropertyText(VARIANT* value, const char* text, size_t length) {
  return SetPropertyString(value, reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(length));
}

HRESULT SetPropertyShared(VARIANT* value, const SharedBytesRef& bytes) {
  return SetPropertyBytes(value, bytes.Data(), bytes.Length());
}

// The exact rate when the entry gave one, else the integer part of the 16.16 rate.
uint32_t SamplingFrequency(const Mp4Track& track) {
  return track.sampleRateHz ? track.sampleRateHz : track.heightOrSampleRate >> 16;
}

// The frame duration of a uniform time table (a last frame of its own length
// allowed). A delta of 2^31 or more is negative as frame reading takes it, so
// it has no meaningful duration either.
HRESULT DefaultDuration(const Mp4Track& track, VARIANT* value) {
  const std::vector<TimeRun>& runs = track.timeToSample;
  const bool uniform = runs.size() == 1 || (runs.size() == 2 && runs[1].count == 1);
  if (!uniform || track.timescale == 0 || runs[0].delta >= 0x80000000u) return E_INVALIDARG;
  return SetPropertyUInt64(value, uint64_t{runs[0].delta} * 1000000000u / track.timescale);
}

// The audio or video family keys; S_FALSE when the name is not one of them.
HRESULT ReadFormatProperty(const Mp4Track& track, LPCWSTR name, VARIANT* value) {
  if (track.handlerType == FourCC("soun")) {
    if (NameIs(name, "Audio.Channels")) return SetPropertyUInt32(value, track.widthOrChannels);
    if (NameIs(name, "Audio.SamplingFreq")) return SetPropertyUInt32(value, SamplingFrequency(track));
    if (NameIs(name, "Audio.BitDepth")) return SetPropertyUInt32(value, track.bitsPerSample);
  } else if (track.handlerType == FourCC("vide")) {
    if (NameIs(name, "Video.PixelWidth")) return SetPropertyUInt32(value, track.widthOrChannels);
    if (NameIs(name, "Video.PixelHeight")) return SetPropertyUInt32(value, track.heightOrSampleRate);
    if (NameIs(name, "Video.DisplayWidth")) return SetPropertyUInt32(value, track.displayWidth >> 16);
    if (NameIs(name, "Video.DisplayHeight")) return SetPropertyUInt32(value, track.displayHeight >> 16);
    if (NameIs(name, "DefaultDuration")) return DefaultDuration(track, value);
    if (NameIs(name, "Video.Rotation") && track.rotation) return SetPropertyUInt32(value, track.rotation);
  }
  return S_FALSE;
}

// A track of one of today's codecs exists only when the extensions were on
// at Open, so its tag may be looked up among their rows.
const CodecTableRow* TrackCodec(const Mp4Track& track) { return FindCodec(track.codecTag, true); }

HRESULT ReadFourCC(const Mp4Track& track, VARIANT* value) {
  const CodecTableRow* row = TrackCodec(track);
  if (!row || row->fourccValue == 0) return E_INVALIDARG;
  // 1 stands for the track's own tag, first character in the lowest byte.
  const uint32_t fourcc = row->fourccValue == 1 ? __builtin_bswap32(track.codecTag) : row->fourccValue;
  return SetPropertyUInt32(value, fourcc);
}

}  // namespace

HRESULT ReadTrackProperty(const Mp4Track* track, LPCWSTR name, VARIANT* value) {
  if (!name || !value) return E_POINTER;
  if (!track) return E_FAIL;

  if (NameIs(name, "Type")) return SetPropertyUInt32(value, TrackTypeNumber(track->handlerType));
  if (NameIs(name, "CodecPrivate")) return SetPropertyShared(value, track->codecPrivate);
  if (NameIs(name, "CodecPrivateAlt")) return SetPropertyShared(value, track->codecPrivateAlt);

  const HRESULT format = ReadFormatProperty(*track, name, value);
  if (format != S_FALSE) return format;

  if (NameIs(name, "CodecID")) {
    const CodecTableRow* row = TrackCodec(*track);
    if (!row) return E_INVALIDARG;
    return SetPropertyText(value, row->codecId, std::strlen(row->codecId));
  }
  if (NameIs(name, "FOURCC")) return ReadFourCC(*track, value);

  const SharedBytesRef& trackName = track->name;
  if (NameIs(name, "Name") && !trackName.Empty() && trackName.Data()[0] != 0) {
    const void* terminator = std::memchr(trackName.Data(), 0, trackName.Length());
    const size_t length = terminator ? static_cast<const uint8_t*>(terminator) - trackName.Data()
                                     : trackName.Length();
    return SetPropertyString(value, trackName.Data(), static_cast<uint32_t>(length));
  }

  if (track->language[0] == 0) return E_INVALIDARG;
  if (NameIs(name, "Language")) return SetPropertyText(value, track->language, strnlen(track->language, 3));
  return E_INVALIDARG;
}
