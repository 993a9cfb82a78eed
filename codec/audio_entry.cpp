#include "codec/audio_entry.h"

#include <cstring>

#include "codec/audio_extensions.h"
#include "codec/codec_table.h"
#include "codec/esds.h"
#include "codec/pcm_entry.h"

namespace {

constexpr uint32_t kMsMpegLayer3 = 0x6D730055;  // 'm' 's' 0x00 0x55: a WAVE format tag in a QuickTime type

// The fields every sound description version shares, and those of
// QuickTime's versions 1 and 2 (which an ISO layout does not have).
bool ReadSoundDescription(ByteCursor& cursor, Mp4Track& track, TrackScratch& scratch, bool isoLayout,
                          SoundDescription& description) {
  uint32_t& version = description.version;
  uint32_t channels = 0;
  uint32_t sampleSize = 0;
  uint32_t rate = 0;
  if (!cursor.ReadBE16(version)) return false;
  cursor.Skip(6);  // revision level, vendor
  if (!cursor.ReadBE16(channels) || !cursor.ReadBE16(sampleSize)) return false;
  cursor.Skip(4);  // compression identifier, packet size
  if (!cursor.ReadBE32(rate)) return false;
  track.widthOrChannels = channels;
  track.bitsPerSample = sampleSize;
  track.heightOrSampleRate = rate;
  track.sampleRateHz = rate >> 16;

  if (isoLayout) return true;
  if (version == 1) {
    uint32_t bytesPerSample = 0;  // not used
    return cursor.ReadBE32(scratch.samplesPerPacket) && cursor.ReadBE32(scratch.bytesPerPacket) &&
           cursor.ReadBE32(scratch.bytesPerFrame) && cursor.ReadBE32(bytesPerSample);
  }
  if (version == 2) {
    uint64_t rateBits = 0;
    cursor.Skip(4);  // size of the structure
    if (!cursor.ReadBE64(rateBits) || !cursor.ReadBE32(channels)) return false;
    description.version2Fields = cursor.Position();
    cursor.Skip(20);  // the constant LPCM fields, read only for the PCM kinds that need them
    double exactRate = 0;
    static_assert(sizeof(exactRate) == sizeof(rateBits), "the rate is an IEEE double");
    std::memcpy(&exactRate, &rateBits, sizeof(exactRate));
    track.widthOrChannels = channels;
    SetSampleRate(track, exactRate);
  }
  return true;
}

// The AC-3 specific box, in the entry or (as ffmpeg's QuickTime writer puts
// it) in its "wave" child: fscod gives the rate, acmod and lfeon the channels.
TrackOutcome ReadAc3Configuration(OpenContext& parser, Mp4Track& track, const BoxSpan& entry) {
  static const uint32_t kChannelsByMode[8] = {2, 1, 2, 3, 3, 4, 4, 5};
  static const double kRateByCode[3] = {48000, 44100, 32000};
  uint64_t payloadSize = 0;
  if (!FindEntryOrWaveChild(parser.cursor, entry, FourCC("dac3"), payloadSize)) {
    parser.ReportError("could not find dac3 box.");
    return TrackOutcome::Fatal;
  }
  if (payloadSize < 3) return TrackOutcome::Dropped;
  uint32_t bits = 0;
  if (!parser.cursor.ReadBE24(bits)) return TrackOutcome::Fatal;
  const uint32_t fscod = bits >> 22;
  const uint32_t acmod = (bits >> 11) & 7;
  const uint32_t lfeon = (bits >> 10) & 1;
  if (fscod == 3) return TrackOutcome::Dropped;
  SetSampleRate(track, kRateByCode[fscod]);
  track.widthOrChannels = kChannelsByMode[acmod] + lfeon;
  track.codecTag = FourCC("ac3 ");
  return TrackOutcome::Kept;
}

TrackOutcome ReadMpeg4AudioConfiguration(OpenContext& parser, Mp4Track& track, const BoxSpan& entry) {
  EsInfo info;
  if (!ReadEsds(parser.cursor, info, track.codecPrivate, entry)) return TrackOutcome::Dropped;
  const uint8_t objectType = info.objectTypeIndication;
  const ObjectTypeRow* row = FindObjectType(FourCC("mp4a"), objectType, parser.extensions);
  if (!row) return TrackOutcome::Dropped;
  track.codecTag = row->codecTag;
  if (objectType == 0x40 || objectType == 0x41) {
    // The channelConfiguration of a plain AudioSpecificConfig (2 bytes, or 5
    // with the explicit extension signalling).
    const SharedBytesRef& config = track.codecPrivate;
    if (config.Length() == 2 || config.Length() == 5) track.widthOrChannels = (config.Data()[1] >> 3) & 15;
  }
  return TrackOutcome::Kept;
}

// QDM2 decoders want the whole sample description, header included.
TrackOutcome CopyWholeEntry(OpenContext& parser, Mp4Track& track, const BoxSpan& entry) {
  parser.cursor.Seek(entry.start);
  return CopyEntryPayload(parser.cursor, entry, entry.end - entry.start, track.codecPrivate);
}

}  // namespace

void SetSampleRate(Mp4Track& track, double rate) {
  if (!(rate > 0)) {
    track.heightOrSampleRate = 0;
    track.sampleRateHz = 0;
    return;
  }
  const double fixed = rate * 65536.0;
  track.heightOrSampleRate = fixed < 4294967296.0 ? static_cast<uint32_t>(fixed) : UINT32_MAX;
  track.sampleRateHz = rate < 4294967296.0 ? static_cast<uint32_t>(rate) : UINT32_MAX;
}

TrackOutcome ParseAudioEntry(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                             const BoxSpan& entry) {
  SoundDescription description;
  const bool isoLayout = parser.extensions && HasIsoSoundLayout(track.codecTag);
  if (!ReadSoundDescription(parser.cursor, track, scratch, isoLayout, description)) return TrackOutcome::Fatal;
  switch (track.codecTag) {
    case FourCC("QDM2"):
      return CopyWholeEntry(parser, track, entry);
    case FourCC("ac-3"):
      return ReadAc3Configuration(parser, track, entry);
    case FourCC("mp4a"):
      return ReadMpeg4AudioConfiguration(parser, track, entry);
    case kMsMpegLayer3:
      track.codecTag = FourCC("Qmp3");
      return TrackOutcome::Kept;
    case FourCC("raw "):
      return TrackOutcome::Kept;
    case FourCC("sowt"):
      // Its 8-bit samples are signed; Matroska readers take 8-bit PCM as unsigned.
      if (parser.extensions && track.bitsPerSample == 8) track.pcmRewrite = PcmRewrite::kSignedBytes;
      return TrackOutcome::Kept;
    case FourCC("samr"):
    case FourCC("sawb"): {
      const TrackOutcome outcome =
          CopyRequiredChild(parser, entry, FourCC("damr"), "could not find damr box.", track.codecPrivate);
      track.widthOrChannels = 1;
      return outcome;
    }
    case FourCC("ulaw"):
      track.bitsPerSample = 8;
      return TrackOutcome::Kept;
    default:
      // twos and every other type, unless the extensions know it
      if (parser.extensions) return ParseExtensionAudioEntry(parser, track, scratch, entry, description);
      return TrackOutcome::Dropped;
  }
}
