// Vorbis headers, stored in "esds" as length-prefixed packets, become the
// Xiph-laced private data of "A_VORBIS".
#include "codec/vorbis_private.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr size_t kMaxPackets = 255;  // the count byte holds packets minus one

struct Packet {
  const uint8_t* data;
  uint32_t length;
};

// Packets of a 16-bit big-endian length and that many bytes; the walk stops
// at the first one that does not fit.
std::vector<Packet> SplitPackets(const SharedBytesRef& bytes) {
  std::vector<Packet> packets;
  const uint8_t* data = bytes.Data();
  const uint32_t length = bytes.Length();
  uint32_t position = 0;
  while (length - position >= 2 && packets.size() < kMaxPackets) {
    const uint32_t packetLength = (uint32_t{data[position]} << 8) | data[position + 1];
    if (packetLength > length - position - 2) break;
    packets.push_back(Packet{data + position + 2, packetLength});
    position += 2 + packetLength;
  }
  return packets;
}

// The channel count of the last identification header, 0 without one.
uint32_t IdentificationChannels(const std::vector<Packet>& packets) {
  uint32_t channels = 0;
  for (const Packet& packet : packets)
    if (packet.length >= 12 && packet.data[0] == 1 && std::memcmp(packet.data + 1, "vorbis", 6) == 0)
      channels = packet.data[11];
  return channels;
}

// Count byte, the Xiph lacing of every packet but the last, then the data.
SharedBytesRef LacePackets(const std::vector<Packet>& packets) {
  uint32_t size = 1;
  for (size_t i = 0; i < packets.size(); ++i) {
    size += packets[i].length;
    if (i + 1 < packets.size()) size += packets[i].length / 255 + 1;
  }
  SharedBytes* laced = SharedBytesCreate(size);
  if (!laced) throw std::bad_alloc();
  uint8_t* out = laced->Data();
  *out++ = static_cast<uint8_t>(packets.size() - 1);
  for (size_t i = 0; i + 1 < packets.size(); ++i) {
    const uint32_t full = packets[i].length / 255;
    std::memset(out, 255, full);
    out += full;
    *out++ = static_cast<uint8_t>(packets[i].length % 255);
  }
  for (const Packet& packet : packets) {
    if (packet.length) std::memcpy(out, packet.data, packet.length);
    out += packet.length;
  }
  return SharedBytesRef::Adopt(laced);
}

}  // namespace

TrackOutcome SetUpVorbis(OpenContext&, Mp4Track& track) {
  if (track.codecTag != FourCC("vorb")) return TrackOutcome::Kept;
  const std::vector<Packet> packets = SplitPackets(track.codecPrivate);
  const uint32_t channels = IdentificationChannels(packets);
  // The packets point into the old buffer, so it is replaced only now.
  track.codecPrivate = packets.empty() ? SharedBytesRef() : LacePackets(packets);
  if (channels == 0 || track.codecPrivate.Empty()) return TrackOutcome::Dropped;
  track.widthOrChannels = channels;
  return TrackOutcome::Kept;
}
