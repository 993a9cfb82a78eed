// The parameter sets of AVC and HEVC sample entries as length-prefixed NAL
// units, for a track whose later sample descriptions change them mid-stream.
#pragma once

#include <cstdint>
#include <vector>

#include "box/shared_bytes.h"

// True for "avc1", "avc3", "hvc1" and "hev1".
bool CarriesParameterSets(uint32_t codecTag);

// The NAL unit length size (1 to 4) that an "avcC" or "hvcC" payload states;
// 0 when it is too short to say.
uint32_t NalLengthSize(uint32_t codecTag, const SharedBytesRef& configuration);

// Every parameter set of the configuration, each preceded by its length in
// `lengthSize` bytes. Empty when the configuration is malformed or a unit is
// too long for the length size.
SharedBytesRef InBandParameterSets(uint32_t codecTag, const SharedBytesRef& configuration, uint32_t lengthSize);
