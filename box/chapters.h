// Nero chapters ("moov"/"udta"/"chpl") and the chapter property bag.
#pragma once

#include <cstdint>

#include "box/parser_state.h"
#include "platform/win_types.h"

// Walks one "udta" payload at the cursor. False fails the movie parse.
bool ParseUserData(ParserState& parser, uint64_t payloadSize);

// IPropertyBag::Read of a chapter object: "Start", "Display.Count", "Display.0.Name".
HRESULT ReadChapterProperty(const ChapterRecord* chapter, LPCWSTR name, VARIANT* value);
