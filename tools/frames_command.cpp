// ostrel-mp4 frames: every frame the parser delivers, or a count per track.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/diagnostics.h"
#include "tools/frame_reader.h"
#include "tools/json_writer.h"
#include "tools/md5.h"
#include "tools/media_info.h"
#include "tools/parser_session.h"
#include "tools/text_util.h"

namespace {

// Totals for one track. Both start times are set by the same frame, so a test of firstStartNs also
// covers lastStartNs.
struct TrackSummary {
  uint64_t frames = 0;
  uint64_t bytes = 0;
  std::optional<int64_t> firstStartNs;  // none without frames
  std::optional<int64_t> lastStartNs;
};

// Clearing after the write lets the caller go on appending to the same buffer without printing
// anything twice.
void Flush(std::string* text) {
  std::fwrite(text->data(), 1, text->size(), stdout);
  text->clear();
}

void AppendFrame(const Options& options, const DeliveredFrame& frame, std::string* out) {
  // The digest covers exactly the delivered payload bytes, so two runs can be compared without
  // storing the frames.
  const std::string md5 = Md5Hex(frame.data, frame.size);
  if (!options.json) {
    *out += "track=" + std::to_string(frame.track) + " start=" + std::to_string(frame.startNs) +
            " stop=" + (frame.stopNs ? std::to_string(*frame.stopNs) : "-") + " size=" + std::to_string(frame.size) +
            " sync=" + (frame.sync ? "yes" : "no") + " md5=" + md5 + "\n";
    return;
  }
  // A new writer per frame makes each line a complete JSON object of its own, with no comma or
  // enclosing array between lines.
  JsonWriter json(out);
  json.BeginObject();
  // The widening to uint64_t picks the overload; a plain uint32_t would be ambiguous between the
  // 64-bit and bool versions.
  json.Member("track", uint64_t{frame.track});
  json.Member("start_ns", frame.startNs);
  // A missing stop time becomes null here and "-" in the text form.
  json.Member("stop_ns", frame.stopNs);
  json.Member("size", uint64_t{frame.size});
  json.Member("sync", frame.sync);
  json.Member("md5", md5);
  json.EndObject();
  out->push_back('\n');
}

void AppendSummary(const Options& options, uint32_t track, const TrackSummary& summary, std::string* out) {
  if (!options.json) {
    *out += "track " + std::to_string(track) + ": " + std::to_string(summary.frames) + " frames, " +
            std::to_string(summary.bytes) + " bytes";
    if (summary.firstStartNs)
      *out += ", first start " + std::to_string(*summary.firstStartNs) + " ns, last start " +
              std::to_string(*summary.lastStartNs) + " ns";
    *out += "\n";
    return;
  }
  JsonWriter json(out);
  json.BeginObject();
  json.Member("track", uint64_t{track});
  json.Member("frames", summary.frames);
  json.Member("bytes", summary.bytes);
  json.Member("first_start_ns", summary.firstStartNs);
  json.Member("last_start_ns", summary.lastStartNs);
  json.EndObject();
  out->push_back('\n');
}

}  // namespace

int RunFrames(const Options& options) {
  ParserSession session;
  std::vector<TrackInfo> tracks;
  if (const int status = session.StartWithTracks(options, &tracks)) return status;
  HRESULT result = S_OK;
  // The seek comes before the first ReadFrame, so the listing and the totals cover only what is
  // delivered after it.
  if (options.seek && FAILED(result = session.Parser()->SeekTo(*options.seek))) {
    PrintError("SeekTo failed (" + HResultText(result) + ")");
    return kExitFailure;
  }

  std::vector<TrackSummary> summaries(tracks.size());
  uint64_t strayFrames = 0;  // of a track index the parser does not enumerate
  std::string out;
  result = ForEachFrame(session.Parser(), [&](const DeliveredFrame& frame) {
    // The filter runs before the stray count, so with a chosen track, frames of other indexes are
    // not reported as strays.
    if (options.track && frame.track != *options.track) return;
    if (!options.summary) {
      AppendFrame(options, frame, &out);
      // Output is written in batches of a little over 64 KiB, which bounds the buffer however many
      // frames the file has.
      if (out.size() > 65536) Flush(&out);
      return;
    }
    // With 3 tracks the valid indexes are 0 to 2; a frame of track 5 is counted as stray instead
    // of indexing past the vector.
    if (frame.track >= summaries.size()) {
      ++strayFrames;
      return;
    }
    TrackSummary& summary = summaries[frame.track];
    if (!summary.firstStartNs) summary.firstStartNs = frame.startNs;
    // Last in delivery order, which need not be the largest start time.
    summary.lastStartNs = frame.startNs;
    ++summary.frames;
    summary.bytes += frame.size;
  });
  // Without the summary option the loop ends at once. With it, a track that had no frames still
  // gets its line.
  for (uint32_t track = 0; options.summary && track < summaries.size(); ++track)
    if (!options.track || track == *options.track) AppendSummary(options, track, summaries[track], &out);
  // Flushing before the failure test lets the frames or totals gathered up to a read error reach
  // standard output.
  Flush(&out);
  if (strayFrames) PrintError(std::to_string(strayFrames) + " frames name a track the parser does not enumerate");
  if (FAILED(result)) {
    PrintError("ReadFrame failed (" + HResultText(result) + ")");
    return kExitFailure;
  }
  return kExitSuccess;
}
