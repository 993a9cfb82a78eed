// An Open context reading a file from memory as Open reads it, for the tests of
// the movie, track and sample-table parsers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostkit/com_ptr.h"
#include "hostkit/error_sink.h"
#include "tests/support/box_builder.h"
#include "tests/support/owned_context.h"
#include "tests/support/recording_byte_source.h"

namespace mp4test {

class MovieParser {
 public:
  explicit MovieParser(Bytes file);
  MovieParser(const MovieParser&) = delete;
  MovieParser& operator=(const MovieParser&) = delete;

  // Scans the top-level boxes and hands the first "moov" to ParseMovie; a
  // file without one is a failed test.
  bool ParseMovieBox();
  // Reads the header of the box at the cursor; returns its payload with the
  // cursor there.
  BoxSpan EnterBox();

  std::vector<std::string> Messages() const { return sink_->Messages(); }
  RecordingByteSource& Source() { return *source_.Get(); }

 private:
  hostkit::ComPtr<RecordingByteSource> source_;
  hostkit::ComPtr<hostkit::ErrorSink> sink_;

 public:
  OwnedContext owned;
  OpenContext& parser = owned.context;
  // For the parsers that fill one track directly.
  Mp4Track track;
  TrackScratch scratch;
};

std::string AsString(const SharedBytesRef& bytes);

}  // namespace mp4test
