// The ReadFrame loop: every frame the parser delivers, in delivery order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "host/host_interfaces.h"

struct DeliveredFrame {
  uint32_t track = 0;
  int64_t startNs = 0;
  std::optional<int64_t> stopNs;  // only when the header carries a stop time
  bool sync = false;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// Calls `visit` for each frame until ReadFrame reports the end (S_OK is
// returned) or fails (its result is returned). The frame's bytes are valid
// only during the call.
HRESULT ForEachFrame(IMediaParser* parser, const std::function<void(const DeliveredFrame&)>& visit);
