#include "codec/track_properties.h"

HRESULT ReadTrackProperty(const Mp4Track*, LPCWSTR, VARIANT*) { return E_INVALIDARG; }
