/*
 * Connects an in-memory file and an error sink to an Open context, and finds the box a test wants
 * to parse.
 */
#include "tests/box/movie_parse.h"

#include <gtest/gtest.h>

#include "box/box_reader.h"
#include "box/movie_box.h"

namespace mp4test {

MovieParser::MovieParser(Bytes file) : source_(RecordingByteSource::Create(std::move(file))), sink_(hostkit::ErrorSink::Create()) {
  parser.cursor.AttachSource(source_.Get());
  parser.errorSink = sink_.Get();
}

bool MovieParser::ParseMovieBox() {
  // The span covers the whole file, so top-level boxes are walked.
  BoxWalk walk(parser.cursor, BoxSpan{0, source_->Data().size()});
  BoxHeader box;
  if (walk.NextOfType(FourCC("moov"), box)) return ParseMovie(parser, walk.Child());
  ADD_FAILURE() << "no moov box in the file";
  return false;
}

BoxSpan MovieParser::EnterBox() {
  BoxHeader box;
  EXPECT_TRUE(ReadBoxHeader(parser.cursor, box));
  return PayloadSpan(parser.cursor, box);
}

// Uses the stored length, so zero bytes inside or at the end are kept and can be compared.
std::string AsString(const SharedBytesRef& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Length());
}

}  // namespace mp4test
