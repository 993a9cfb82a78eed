// Shared pieces of the codec tests: sample entries placed in an in-memory
// byte source with the cursor where the stsd handling leaves it, and builders
// for visual and sound entries and their "esds" boxes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "codec/audio_entry.h"
#include "codec/video_entry.h"
#include "hostkit/com_ptr.h"
#include "hostkit/error_sink.h"
#include "tests/support/box_builder.h"
#include "tests/support/owned_context.h"
#include "tests/support/recording_byte_source.h"

namespace mp4test {

Bytes AsBytes(const SharedBytesRef& bytes);
SharedBytesRef SharedCopy(const Bytes& bytes);
Bytes Sequence(size_t count, uint8_t first = 0);  // first, first + 1, ... (wrapping)

// A visual sample entry: the fixed fields (width and height at offset 32),
// then `children`.
Bytes VisualEntry(std::string_view type, uint16_t width, uint16_t height, const Bytes& children = {});

struct SoundFields {
  uint16_t version = 0;
  uint16_t channels = 2;
  uint16_t sampleSize = 16;
  uint32_t rate = 44100u << 16;  // 16.16
  // Version 1 (and, for version 2, frames and bytes per packet).
  uint32_t samplesPerPacket = 0;
  uint32_t bytesPerPacket = 0;
  uint32_t bytesPerFrame = 0;
  uint32_t bytesPerSample = 0;
  // Version 2.
  double exactRate = 0;
  uint32_t exactChannels = 0;
  uint32_t bitsPerChannel = 0;
  uint32_t formatFlags = 0;  // QuickTime's LPCM flags
};
// A sound sample entry with the layout of its version, then `children`.
Bytes SoundEntry(std::string_view type, const SoundFields& fields, const Bytes& children = {});

// A Vorbis identification header of `length` bytes, the channel count at byte 11.
Bytes VorbisIdentification(uint8_t channels, size_t length = 30);

// A descriptor length of `value` spread over `bytes` bytes (1 to 4).
Bytes DescriptorLength(uint32_t value, int bytes = 1);

struct EsdsFields {
  uint8_t objectType = 0x40;
  uint8_t esFlags = 0;
  bool withDecoderSpecificInfo = true;
  Bytes decoderSpecificInfo = {0x12, 0x10};
};
// An "esds" box: ES_Descriptor, DecoderConfigDescriptor, optionally a
// DecoderSpecificInfo, then an SLConfigDescriptor.
Bytes EsdsBox(const EsdsFields& fields);

// An Open context whose cursor reads an entry (and whatever follows it) from
// memory, standing at offset 16 of the entry, with the track's codec tag set
// to the entry type, as the stsd handling hands entries over. The entry's end
// is its size field, so a cut entry stands for a file that ends inside it.
class EntryTest : public ::testing::Test {
 protected:
  void Load(const Bytes& entry, const Bytes& after = {});
  // A fresh track and a source over `file`, the cursor at its start.
  void Attach(const Bytes& file);
  // The same for a file of one movie box followed by room (zeros) for the
  // media its tables point at, which must lie in the file.
  void AttachMovie(const Bytes& moov) { Attach(Cat({moov, Zeros(1 << 20)})); }
  TrackOutcome ParseVideo() { return ParseVideoEntry(parser, track, scratch, bounds); }
  TrackOutcome ParseAudio() { return ParseAudioEntry(parser, track, scratch, bounds); }
  std::vector<std::string> Messages() const { return sink_->Messages(); }
  RecordingByteSource& Source() { return *source_.Get(); }

 private:
  hostkit::ComPtr<RecordingByteSource> source_;
  hostkit::ComPtr<hostkit::ErrorSink> sink_ = hostkit::ErrorSink::Create();

 protected:
  OwnedContext owned;
  OpenContext& parser = owned.context;
  Mp4Track track;
  TrackScratch scratch;
  BoxSpan bounds;
};

}  // namespace mp4test
