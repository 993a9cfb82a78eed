// What the host learns about an opened file through the parser's interfaces:
// the tracks with their properties, the chapters and the redirects.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/host_interfaces.h"
#include "hostkit/com_ptr.h"
#include "tools/properties.h"

// Every key a track may answer, in the order the host asks them.
extern const char* const kTrackKeys[16];

struct TrackInfo {
  uint32_t index = 0;
  std::vector<std::pair<std::string, PropertyValue>> properties;  // the keys that succeeded, in kTrackKeys order

  const PropertyValue* Find(const std::string& key) const;
  std::string Text(const std::string& key) const;  // empty when not answered as text
};

struct ChapterInfo {
  uint64_t startNs = 0;
  std::string title;
};

struct RedirectInfo {
  std::string type;
  std::string ref;
};

// Every track of EnumTracks, in order, with the keys it answers.
HRESULT ReadTracks(IMediaParser* parser, std::vector<TrackInfo>* tracks);
// The chapters of every edition of EnumEditions.
HRESULT ReadChapters(IMediaParser* parser, std::vector<ChapterInfo>* chapters);
// The chapter array read in place through IChapterList, as a host may read it.
HRESULT ReadChapterArray(IMediaParser* parser, std::vector<ChapterInfo>* chapters);
// "Redirect.N.Type" and "Redirect.N.Ref" for N from 0 until a key is refused.
std::vector<RedirectInfo> ReadRedirects(IPropertyBag* file);
