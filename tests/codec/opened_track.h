// A file opened through the parser object as a host opens it, with the
// "Extensions" setting on or off: the properties of one track and every
// frame delivered for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_interfaces.h"
#include "hostkit/com_ptr.h"
#include "tests/support/box_builder.h"

namespace mp4test {

struct OpenedTrack {
  HRESULT open = E_FAIL;
  std::vector<std::string> messages;
  std::string codecId;
  Bytes codecPrivate;
  uint32_t fourcc = 0;    // 0 when the track has none
  uint32_t bitDepth = 0;  // audio tracks
  uint32_t rate = 0;
  uint32_t channels = 0;
  bool audio = false;
  std::vector<FrameHeader> headers;  // every frame of the track, in delivery order
  std::vector<Bytes> payloads;
};

// A new parser object with the setting written as a host writes it.
hostkit::ComPtr<IMediaParser> CreateParser(bool extensions);

// The file opened, the properties of the first track of `handlerType` read
// through the track enumerator, and every frame read.
OpenedTrack OpenAndRead(const Bytes& file, bool extensions, uint32_t handlerType);

}  // namespace mp4test
