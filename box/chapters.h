// Nero chapters ("moov"/"udta"/"chpl"), the chapter limit and title
// conversion that every source of chapters shares.
#pragma once

#include <cstdint>

#include "box/box_span.h"
#include "box/open_context.h"

// The chapter array grows by steps of at most 1024 records, the rule hosts
// that read it in place know, so filling it costs time quadratic in its
// count; a file's chapters beyond this many are skipped, with a message.
constexpr uint64_t kMaxChapters = 10000;

// Says, once per Open, that the chapters beyond kMaxChapters are skipped.
void ReportChaptersCut(OpenContext& parser);

// A stored title as UTF-8: well-formed UTF-8 as it is, other text read in the
// system ANSI code page. Null when storage fails.
SharedBytesRef ChapterTitle(const char* title, int length);
// UTF-16 title text as UTF-8; null when storage fails.
SharedBytesRef ChapterTitleFromUtf16(const char16_t* title, uint32_t length);

// Walks one "udta" payload. False fails the movie parse.
bool ParseUserData(OpenContext& parser, const BoxSpan& payload);
