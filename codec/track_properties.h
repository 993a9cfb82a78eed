// IPropertyBag::Read of a track object.
#pragma once

#include "box/mp4_track.h"
#include "platform/win_types.h"

HRESULT ReadTrackProperty(const Mp4Track* track, LPCWSTR name, VARIANT* value);
