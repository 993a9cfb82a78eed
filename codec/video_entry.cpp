#include "codec/video_entry.h"

#include "box/box_reader.h"
#include "codec/codec_table.h"
#include "codec/esds.h"
#include "codec/parameter_sets.h"
#include "codec/unsupported_entry.h"

namespace {

constexpr uint64_t kBoxHeaderSize = 8;

// "avcC" is required (without it: `missingMessage`, or a dropped track when
// there is none); an "mvcC" after it carries the multiview configuration.
TrackOutcome ReadAvcConfiguration(OpenContext& parser, Mp4Track& track, const BoxSpan& entry,
                                  const char* missingMessage) {
  TrackOutcome outcome = CopyRequiredChild(parser, entry, FourCC("avcC"), missingMessage, track.codecPrivate);
  if (outcome != TrackOutcome::Kept) return outcome;
  uint64_t payloadSize = 0;
  if (!FindChildBox(parser.cursor, entry, FourCC("mvcC"), payloadSize)) return TrackOutcome::Kept;
  return CopyEntryPayload(parser.cursor, entry, payloadSize, track.codecPrivateAlt);
}

TrackOutcome ReadMpeg4VisualConfiguration(OpenContext& parser, Mp4Track& track, const BoxSpan& entry) {
  EsInfo info;
  if (!ReadEsds(parser.cursor, info, track.codecPrivate, entry)) return TrackOutcome::Dropped;
  const ObjectTypeRow* row = FindObjectType(FourCC("mp4v"), info.objectTypeIndication, false);
  if (!row) return TrackOutcome::Dropped;
  track.codecTag = row->codecTag;
  return TrackOutcome::Kept;
}

// Codecs known only by their FOURCC carry the payload of the first box after
// the fixed fields, whatever its type. An entry that ends there has none.
TrackOutcome ReadFirstChildPayload(OpenContext& parser, Mp4Track& track, const BoxSpan& entry) {
  const CodecTableRow* row = FindCodec(track.codecTag, parser.extensions);
  if (!row || row->fourccValue == 0)
    return parser.extensions ? DropUnsupportedEntry(parser, track, entry) : TrackOutcome::Dropped;
  ByteCursor& cursor = parser.cursor;
  if (entry.BytesLeft(cursor) < kBoxHeaderSize) return TrackOutcome::Kept;
  uint8_t extendedType[16];
  BoxHeader child;
  child.extendedType = extendedType;
  if (!ReadBoxHeader(cursor, child)) return TrackOutcome::Fatal;
  if (child.undersized) return TrackOutcome::Dropped;
  return CopyEntryPayload(cursor, entry, child.payloadSize, track.codecPrivate);
}

// MPEG-2 video as QuickTime writes it: "m2v1", the XDCAM ("xd5*", "xdv*")
// and HDV ("hdv*") families and the IMX types.
bool IsQuickTimeMpeg2Video(uint32_t type) {
  switch (type >> 8) {
    case FourCC("xd5 ") >> 8:
    case FourCC("xdv ") >> 8:
    case FourCC("hdv ") >> 8:
      return true;
    default:
      break;
  }
  switch (type) {
    case FourCC("m2v1"):
    case FourCC("mx3p"):
    case FourCC("mx5p"):
    case FourCC("mx3n"):
    case FourCC("mx5n"):
      return true;
    default:
      return false;
  }
}

// The entry type as the codec table knows it.
uint32_t ExtensionVideoKey(uint32_t type) {
  if (type == FourCC("raw ")) return kRawVideoKey;
  if (IsQuickTimeMpeg2Video(type)) return FourCC("mp2v");
  return type;
}

// Today's codecs, read only with the extensions on. A missing configuration
// box drops the track instead of failing the parse.
TrackOutcome ReadExtensionConfiguration(OpenContext& parser, Mp4Track& track, const BoxSpan& entry) {
  track.codecTag = ExtensionVideoKey(track.codecTag);
  if (track.codecTag == FourCC("mp2v") || IsSelfDescribingVideo(track.codecTag)) return TrackOutcome::Kept;
  switch (track.codecTag) {
    case FourCC("avc3"):
      return ReadAvcConfiguration(parser, track, entry, nullptr);
    case FourCC("hvc1"):
    case FourCC("hev1"):
      return CopyRequiredChild(parser, entry, FourCC("hvcC"), nullptr, track.codecPrivate);
    case FourCC("av01"):
      return CopyRequiredChild(parser, entry, FourCC("av1C"), nullptr, track.codecPrivate);
    case FourCC("vp09"):
    case FourCC("vp08"):
      return TrackOutcome::Kept;  // VP8 and VP9 frames describe themselves
    default:
      return ReadFirstChildPayload(parser, track, entry);
  }
}

}  // namespace

TrackOutcome ParseVideoEntry(OpenContext& parser, Mp4Track& track, TrackScratch&, const BoxSpan& entry) {
  ByteCursor& cursor = parser.cursor;
  cursor.Skip(16);
  uint32_t width = 0;
  uint32_t height = 0;
  if (!cursor.ReadBE16(width) || !cursor.ReadBE16(height)) return TrackOutcome::Fatal;
  track.widthOrChannels = width;
  track.heightOrSampleRate = height;
  cursor.Skip(50);  // resolutions, frame count, compressor name, depth: the child boxes follow

  switch (track.codecTag) {
    case FourCC("avc1"):
      return ReadAvcConfiguration(parser, track, entry, "could not find avcC box.");
    case FourCC("mp4v"):
      return ReadMpeg4VisualConfiguration(parser, track, entry);
    case FourCC("s263"):
      return CopyRequiredChild(parser, entry, FourCC("d263"), "could not find d263 box.", track.codecPrivate);
    default:
      if (parser.extensions) return ReadExtensionConfiguration(parser, track, entry);
      return ReadFirstChildPayload(parser, track, entry);
  }
}

// The parameter sets of each sample description of a track that has several.
TrackOutcome KeepEntryParameterSets(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                                    const BoxSpan& entry, uint32_t entryType) {
  if (!CarriesParameterSets(track.codecTag)) return TrackOutcome::Kept;
  // Units of every description carry the length size the first one states,
  // which is the one the host's decoder was set up with.
  const uint32_t lengthSize = NalLengthSize(track.codecTag, track.codecPrivate);
  if (track.entryParameterSets.empty())
    track.entryParameterSets.push_back(InBandParameterSets(track.codecTag, track.codecPrivate, lengthSize));

  Mp4Track described;
  described.handlerType = track.handlerType;
  described.codecTag = entryType;
  const TrackOutcome outcome = ParseVideoEntry(parser, described, scratch, entry);
  if (outcome != TrackOutcome::Kept) return outcome;
  track.entryParameterSets.push_back(InBandParameterSets(track.codecTag, described.codecPrivate, lengthSize));
  return TrackOutcome::Kept;
}
