#include "plugin/enumerators.h"

HRESULT CreateTrackEnumerator(IUnknown*, const GrowableArray<Mp4Track>*, IEnumUnknown** result) {
  if (result) *result = nullptr;
  return E_FAIL;
}
HRESULT CreateEditionEnumerator(IUnknown*, const ChapterArray*, IEnumUnknown** result) {
  if (result) *result = nullptr;
  return E_FAIL;
}
