// ostrel-mp4 extract: one track's frames as a file a user can open.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/ass_writer.h"
#include "tools/commands.h"
#include "tools/diagnostics.h"
#include "tools/frame_reader.h"
#include "tools/media_info.h"
#include "tools/parser_session.h"
#include "tools/srt_writer.h"
#include "tools/text_util.h"
#include "tools/vobsub_writer.h"

namespace {

// Remembers the first failure for good: after a failed open Write does nothing, and Close returns
// false once any step has failed. Call Close to learn the outcome, because the destructor discards
// it.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) Fail();
  }
  ~OutputFile() { Close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const void* data, size_t size) {
    if (file_ && size && std::fwrite(data, 1, size, file_) != size) Fail();
  }
  // True when everything reached the file.
  bool Close() {
    // Buffered bytes may reach the disk only in fclose, so a write error can first show here.
    // file_ is cleared even then, since a stream must not be used after fclose; that also makes
    // the destructor's later Close harmless.
    if (file_ && std::fclose(file_) != 0) Fail();
    file_ = nullptr;
    return ok_;
  }

 private:
  void Fail() {
    // Only the first failure is printed, so a full disk does not bring one message per frame.
    if (ok_) PrintError("cannot write " + path_ + ": " + std::strerror(errno));
    ok_ = false;
  }

  std::string path_;
  FILE* file_;
  bool ok_ = true;
};

bool WriteWhole(const std::string& path, const std::string& bytes) {
  OutputFile file(path);
  file.Write(bytes.data(), bytes.size());
  return file.Close();
}

// OUT without a ".idx" or ".sub" the user may have given it.
std::string VobSubBase(const std::string& output) {
  for (const char* extension : {".idx", ".sub"}) {
    const size_t length = std::strlen(extension);
    // The strict comparison keeps a name that is nothing but an extension: "movie.idx" gives
    // "movie", while ".idx", with 4 characters and not more, stays. One extension at most is
    // removed, so "a.sub.idx" gives "a.sub". Case matters.
    if (output.size() > length && output.compare(output.size() - length, length, extension) == 0)
      return output.substr(0, output.size() - length);
  }
  return output;
}

bool WriteSubtitles(const Options& options, const std::string& codecId, const TrackInfo& track,
                    const std::vector<TimedPayload>& events) {
  // A track without CodecPrivate is no error here; the builders then get an empty header.
  const PropertyValue* privateData = track.Find("CodecPrivate");
  const std::string header =
      privateData ? std::string(privateData->bytes.begin(), privateData->bytes.end()) : std::string();
  if (codecId == "S_TEXT/ASS2") {
    size_t skipped = 0;
    const std::string script = BuildAssScript(header, events, &skipped);
    if (skipped) PrintError(std::to_string(skipped) + " frames are not event lines and were left out");
    return WriteWhole(options.output, script);
  }
  if (codecId == "S_VOBSUB") {
    const VobSubFiles files = BuildVobSub(header, track.Text("Language"), events);
    const std::string base = VobSubBase(options.output);
    // The .sub file is attempted only after the .idx file was written and closed without error.
    return WriteWhole(base + ".idx", files.idx) && WriteWhole(base + ".sub", files.sub);
  }
  return WriteWhole(options.output, BuildSrt(events));
}

}  // namespace

int RunExtract(const Options& options) {
  ParserSession session;
  std::vector<TrackInfo> tracks;
  if (const int status = session.StartWithTracks(options, &tracks)) return status;
  // The index must be set and below tracks.size() by now, as both this dereference and the lookup
  // after it depend on that.
  const uint32_t index = *options.track;
  const std::string codecId = tracks[index].Text("CodecID");
  const bool subtitles = codecId == "S_TEXT/ASS2" || codecId == "S_VOBSUB" || codecId == "S_TEXT/UTF8";

  // Other codecs stream straight to the file; subtitle files are built whole.
  std::vector<TimedPayload> events;
  // The raw file is created before the first frame is read, so a later read failure leaves the
  // frames written so far. Subtitle output is not touched until reading has succeeded.
  std::unique_ptr<OutputFile> raw = subtitles ? nullptr : std::make_unique<OutputFile>(options.output);
  uint64_t frames = 0;
  const HRESULT result = ForEachFrame(session.Parser(), [&](const DeliveredFrame& frame) {
    if (frame.track != index) return;
    ++frames;
    if (raw) {
      raw->Write(frame.data, frame.size);
      return;
    }
    // The payload is copied into a string because the events outlive the visit.
    events.push_back({frame.startNs, frame.stopNs, std::string(reinterpret_cast<const char*>(frame.data), frame.size)});
  });
  if (FAILED(result)) {
    PrintError("ReadFrame failed (" + HResultText(result) + ")");
    return kExitFailure;
  }
  const bool written = raw ? raw->Close() : WriteSubtitles(options, codecId, tracks[index], events);
  if (!written) return kExitFailure;
  std::printf("track %u (%s): %llu frames written to %s\n", index, codecId.c_str(),
              static_cast<unsigned long long>(frames), options.output.c_str());
  return kExitSuccess;
}
