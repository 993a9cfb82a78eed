/*
 * Sets up one parser on one file and holds the objects it needs until destruction. Start opens the
 * byte source, loads the module, creates the parser, takes its property bag, writes the settings
 * and calls Open, in that order. A setup failure prints a message and returns an exit status, but
 * the result of Open is only stored, so callers must check Opened before they read tracks.
 * StartWithTracks does that check and goes on to the tracks.
 */
#include "tools/parser_session.h"

#include "hostkit/file_byte_source.h"
#include "tools/ansi_code_page.h"
#include "tools/diagnostics.h"
#include "tools/properties.h"
#include "tools/text_util.h"

ParserSession::~ParserSession() {
  // The host's references go first, the parser's two interfaces before the source and allocator
  // handed to Open. Asking CanUnloadNow any earlier would count the host's own references as
  // leaked objects.
  fileProperties_.Reset();
  parser_.Reset();
  source_.Reset();
  allocator_.Reset();
  // The module is absent when Start failed before or while loading it; then there is nothing to
  // ask.
  if (module_ && module_->CanUnloadNow() != S_OK)
    PrintError("the plug-in still counts live objects after the host released everything");
}

int ParserSession::Start(const Options& options) {
  // The code page must be in place before the plug-in is loaded.
  if (options.ansiCodePage && !ApplyAnsiCodePage(*options.ansiCodePage)) return kExitUsage;
  std::string error;
  source_ = hostkit::OpenFileByteSource(options.file, &error);
  if (!source_) {
    PrintError("cannot open " + options.file + ": " + error);
    return kExitFailure;
  }
  const std::string modulePath = options.plugin.empty() ? PluginModule::DefaultPath() : options.plugin;
  module_ = PluginModule::Load(modulePath, &error);
  if (!module_) {
    PrintError("cannot load the plug-in " + modulePath + ": " + error);
    return kExitFailure;
  }
  const HRESULT created = module_->CreateParser(&parser_);
  if (FAILED(created)) {
    PrintError("the plug-in created no parser (" + HResultText(created) + ")");
    return kExitFailure;
  }
  // The parser object itself answers the property bag, which serves both for writing settings and
  // for reading the file's properties.
  fileProperties_ = parser_.As<IPropertyBag>(IID_IPropertyBag);
  if (!fileProperties_) {
    PrintError("the parser answers no IPropertyBag");
    return kExitFailure;
  }
  if (!WriteSettings(options)) return kExitFailure;
  allocator_ = hostkit::FrameAllocator::Create();
  // A failed Open still returns kExitSuccess here, which lets a caller examine the result and the
  // sink's messages itself.
  openResult_ = parser_->Open(source_.Get(), options.startOffset, sink_.Get(), allocator_.Get());
  return kExitSuccess;
}

bool ParserSession::WriteSettings(const Options& options) {
  if (options.avoidSeeks) {
    // The user asked for this setting explicitly, so a refusal stops the session, unlike the
    // optional one below.
    const HRESULT result = WriteBoolSetting(fileProperties_.Get(), "AvoidSeeks", true);
    if (FAILED(result)) {
      PrintError("the parser refused the setting AvoidSeeks (" + HResultText(result) + ")");
      return false;
    }
  }
  // A plug-in without extensions refuses the name; it then works as specified,
  // which is all the host can ask of it.
  if (!options.strict) WriteBoolSetting(fileProperties_.Get(), "Extensions", true);
  return true;
}

int ParserSession::StartWithTracks(const Options& options, std::vector<TrackInfo>* tracks) {
  // A nonzero status means that Start has already printed its message, so it is passed on without
  // another.
  if (const int status = Start(options)) return status;
  if (!Opened()) {
    ReportOpenFailure(options);
    return kExitFailure;
  }
  return ReadTracksFor(options, tracks);
}

void ParserSession::ReportOpenFailure(const Options& options) const {
  PrintError("the plug-in cannot open " + options.file + " (" + HResultText(openResult_) + ")");
}

int ParserSession::ReadTracksFor(const Options& options, std::vector<TrackInfo>* tracks) const {
  const HRESULT result = ReadTracks(parser_.Get(), tracks);
  if (FAILED(result)) {
    PrintError("the tracks cannot be enumerated (" + HResultText(result) + ")");
    return kExitFailure;
  }
  // Track numbers start at 0: in a file with two tracks, 0 and 1 pass and 2 is refused.
  if (options.track && *options.track >= tracks->size()) {
    PrintError(options.file + " has no track " + std::to_string(*options.track) + " (it has " +
               std::to_string(tracks->size()) + ")");
    return kExitFailure;
  }
  return kExitSuccess;
}
