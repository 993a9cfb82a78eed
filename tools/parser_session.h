// One parser object opened on one file, set up as a media host does it: the
// code page before the module is loaded, the settings before Open, then Open
// with the host's byte source, error sink and allocator.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hostkit/com_ptr.h"
#include "hostkit/error_sink.h"
#include "hostkit/frame_allocator.h"
#include "tools/command_line.h"
#include "tools/media_info.h"
#include "tools/plugin_loader.h"

class ParserSession {
 public:
  ParserSession() = default;
  ParserSession(const ParserSession&) = delete;
  ParserSession& operator=(const ParserSession&) = delete;
  // Releases everything and warns when the module still counts live objects.
  ~ParserSession();

  // Everything up to and including Open. Returns kExitSuccess when Open was
  // called (whatever its result), else the exit status, with a one-line
  // message already on standard error.
  int Start(const Options& options);
  // The tracks with their properties; when options.track is set, a file
  // without that track is a failure (with its message).
  int ReadTracksFor(const Options& options, std::vector<TrackInfo>* tracks) const;
  // Start, a one-line message when Open fails, then the tracks: kExitSuccess
  // only with an opened parser and the track asked for.
  int StartWithTracks(const Options& options, std::vector<TrackInfo>* tracks);

  HRESULT OpenResult() const { return openResult_; }
  bool Opened() const { return SUCCEEDED(openResult_); }
  IMediaParser* Parser() const { return parser_.Get(); }
  IPropertyBag* FileProperties() const { return fileProperties_.Get(); }
  std::vector<std::string> Messages() const { return sink_->Messages(); }
  // The one-line message for a parser that could not open its file.
  void ReportOpenFailure(const Options& options) const;

 private:
  bool WriteSettings(const Options& options);

  std::optional<PluginModule> module_;
  hostkit::ComPtr<IByteSource> source_;
  hostkit::ComPtr<hostkit::FrameAllocator> allocator_;
  hostkit::ComPtr<hostkit::ErrorSink> sink_ = hostkit::ErrorSink::Create(hostkit::ErrorSink::kKeepAndPrint);
  hostkit::ComPtr<IMediaParser> parser_;
  hostkit::ComPtr<IPropertyBag> fileProperties_;
  HRESULT openResult_ = E_FAIL;
};
