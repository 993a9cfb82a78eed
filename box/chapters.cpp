#include "box/chapters.h"

bool ParseUserData(ParserState&, uint64_t) { return true; }

HRESULT ReadChapterProperty(const ChapterRecord*, LPCWSTR, VARIANT*) { return E_NOTIMPL; }
