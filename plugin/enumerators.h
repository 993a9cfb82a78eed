// The track, edition and chapter enumerators and their items.
#pragma once

#include "box/open_context.h"
#include "platform/com_base.h"

// `parser` is kept alive (one reference) by every enumerator and item.
HRESULT CreateTrackEnumerator(IUnknown* parser, const TrackList* tracks, IEnumUnknown** result);
HRESULT CreateEditionEnumerator(IUnknown* parser, const ChapterArray* chapters, IEnumUnknown** result);
