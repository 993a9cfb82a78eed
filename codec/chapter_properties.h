// IPropertyBag::Read of a chapter object.
#pragma once

#include "box/movie.h"
#include "platform/win_types.h"

// "Start" (nanoseconds), "Display.Count" and "Display.0.Name".
HRESULT ReadChapterProperty(const ChapterRecord* chapter, LPCWSTR name, VARIANT* value);
