// E-AC-3, Opus, FLAC and ALAC: each needs its configuration box, found in
// the entry or in its QuickTime "wave" child; without it the track is dropped.
#include "codec/audio_extensions.h"

#include <cstring>
#include <new>

#include "codec/pcm_entry.h"
#include "codec/unsupported_entry.h"

namespace {

constexpr uint32_t kFullBoxHeader = 4;  // version and flags

uint32_t BE16(const uint8_t* bytes) { return (uint32_t{bytes[0]} << 8) | bytes[1]; }
uint32_t BE24(const uint8_t* bytes) { return (uint32_t{bytes[0]} << 16) | BE16(bytes + 1); }
uint32_t BE32(const uint8_t* bytes) { return (uint32_t{bytes[0]} << 24) | BE24(bytes + 1); }

// `count` bytes in the opposite order: a big-endian field as little-endian.
void CopyReversed(uint8_t* out, const uint8_t* in, int count) {
  for (int i = 0; i < count; ++i) out[i] = in[count - 1 - i];
}

// Lengths here are bounded by the sample entry, so a failure is a true lack of memory.
SharedBytesRef Checked(SharedBytes* bytes) {
  if (!bytes) throw std::bad_alloc();
  return SharedBytesRef::Adopt(bytes);
}

TrackOutcome CopyConfiguration(OpenContext& parser, const BoxSpan& entry, uint32_t type,
                               SharedBytesRef& out) {
  uint64_t payloadSize = 0;
  if (!FindEntryOrWaveChild(parser.cursor, entry, type, payloadSize)) return TrackOutcome::Dropped;
  return CopyEntryPayload(parser.cursor, entry, payloadSize, out);
}

// The format a lossless configuration states; values of 0 leave the entry's.
void ApplyConfiguredFormat(Mp4Track& track, uint32_t rate, uint32_t channels, uint32_t bits) {
  if (rate) SetSampleRate(track, rate);
  if (channels) track.widthOrChannels = channels;
  if (bits) track.bitsPerSample = bits;
}

// "dec3" holds nothing the host needs beyond what the entry says.
TrackOutcome CheckEac3Configuration(OpenContext& parser, const BoxSpan& entry) {
  uint64_t payloadSize = 0;
  return FindEntryOrWaveChild(parser.cursor, entry, FourCC("dec3"), payloadSize) ? TrackOutcome::Kept
                                                                                  : TrackOutcome::Dropped;
}

// "dOps" (version 0, big-endian) becomes the "OpusHead" of an Ogg Opus
// stream: magic, version 1, channels, little-endian pre-skip, input rate and
// output gain, mapping family and, for a family other than 0, the stream
// counts and the channel mapping. Empty when "dOps" is malformed.
SharedBytesRef OpusHeadFromDops(const SharedBytesRef& dops) {
  constexpr uint32_t kDopsFields = 11;
  constexpr uint32_t kHeadFields = 19;
  const uint8_t* in = dops.Data();
  const uint32_t length = dops.Length();
  if (length < kDopsFields || in[0] != 0) return {};
  const uint32_t channels = in[1];
  const uint8_t family = in[10];
  const uint32_t mapping = family == 0 ? 0 : 2 + channels;
  if (channels == 0 || length - kDopsFields < mapping) return {};

  SharedBytesRef head = Checked(SharedBytesCreate(kHeadFields + mapping));
  uint8_t* out = head.MutableData();
  std::memcpy(out, "OpusHead", 8);
  out[8] = 1;
  out[9] = static_cast<uint8_t>(channels);
  CopyReversed(out + 10, in + 2, 2);  // pre-skip
  CopyReversed(out + 12, in + 4, 4);  // input sample rate
  CopyReversed(out + 16, in + 8, 2);  // output gain
  out[18] = family;
  if (mapping) std::memcpy(out + kHeadFields, in + kDopsFields, mapping);
  return head;
}

TrackOutcome ReadOpusConfiguration(OpenContext& parser, Mp4Track& track, const BoxSpan& entry) {
  SharedBytesRef dops;
  const TrackOutcome outcome = CopyConfiguration(parser, entry, FourCC("dOps"), dops);
  if (outcome != TrackOutcome::Kept) return outcome;
  track.codecPrivate = OpusHeadFromDops(dops);
  return track.codecPrivate.Empty() ? TrackOutcome::Dropped : TrackOutcome::Kept;
}

// "dfLa" holds, after its full-box header, the FLAC metadata blocks, the
// first a STREAMINFO; the host wants them after the "fLaC" marker, as a FLAC
// stream begins.
TrackOutcome ReadFlacConfiguration(OpenContext& parser, Mp4Track& track, const BoxSpan& entry) {
  constexpr uint32_t kBlockHeader = 4;
  constexpr uint32_t kStreamInfo = 34;
  SharedBytesRef dfla;
  const TrackOutcome outcome = CopyConfiguration(parser, entry, FourCC("dfLa"), dfla);
  if (outcome != TrackOutcome::Kept) return outcome;
  const uint8_t* in = dfla.Data();
  const uint32_t length = dfla.Length();
  if (length < kFullBoxHeader + kBlockHeader + kStreamInfo || in[0] != 0) return TrackOutcome::Dropped;
  const uint8_t* block = in + kFullBoxHeader;
  if ((block[0] & 0x7F) != 0 || BE24(block + 1) < kStreamInfo) return TrackOutcome::Dropped;

  const uint32_t blocks = length - kFullBoxHeader;
  track.codecPrivate = Checked(SharedBytesCreate(4 + blocks));
  std::memcpy(track.codecPrivate.MutableData(), "fLaC", 4);
  std::memcpy(track.codecPrivate.MutableData() + 4, block, blocks);
  // STREAMINFO from its byte 10: rate (20 bits), channels - 1 (3), bits - 1 (5).
  const uint8_t* info = block + kBlockHeader + 10;
  const uint32_t rate = (uint32_t{info[0]} << 12) | (uint32_t{info[1]} << 4) | (info[2] >> 4);
  const uint32_t channels = ((info[2] >> 1) & 7) + 1;
  const uint32_t bits = (((info[2] & 1u) << 4) | (info[3] >> 4)) + 1;
  ApplyConfiguredFormat(track, rate, channels, bits);
  return TrackOutcome::Kept;
}

// The "alac" child holds, after its full-box header, the 24-byte
// ALACSpecificConfig that ALAC decoders take as their private data.
TrackOutcome ReadAlacConfiguration(OpenContext& parser, Mp4Track& track, const BoxSpan& entry) {
  constexpr uint32_t kConfigSize = 24;
  SharedBytesRef box;
  const TrackOutcome outcome = CopyConfiguration(parser, entry, FourCC("alac"), box);
  if (outcome != TrackOutcome::Kept) return outcome;
  if (box.Length() < kFullBoxHeader + kConfigSize) return TrackOutcome::Dropped;
  const uint8_t* config = box.Data() + kFullBoxHeader;
  track.codecPrivate = Checked(SharedBytesCreateCopy(config, kConfigSize));
  // Bit depth at byte 5, channels at byte 9, the rate in the last four bytes.
  ApplyConfiguredFormat(track, BE32(config + 20), config[9], config[5]);
  return TrackOutcome::Kept;
}

}  // namespace

TrackOutcome ParseExtensionAudioEntry(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                                      const BoxSpan& entry, const SoundDescription& description) {
  switch (track.codecTag) {
    case FourCC("ec-3"):
      return CheckEac3Configuration(parser, entry);
    case FourCC("Opus"):
      return ReadOpusConfiguration(parser, track, entry);
    case FourCC("fLaC"):
      return ReadFlacConfiguration(parser, track, entry);
    case FourCC("alac"):
      return ReadAlacConfiguration(parser, track, entry);
    case FourCC("alaw"):
      track.bitsPerSample = 8;  // one byte per channel, like "ulaw"
      return TrackOutcome::Kept;
    case FourCC(".mp3"):
    case FourCC(".mp2"):
      return TrackOutcome::Kept;  // frames as stored, one per sample
    default:
      if (IsPcmEntryType(track.codecTag)) return ReadPcmEntry(parser, track, scratch, entry, description);
      return DropUnsupportedEntry(parser, track, entry);
  }
}
