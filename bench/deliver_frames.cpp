// deliver_frames FILE: Open and every frame of FILE with the parser linked
// into this process, through the host kit's file byte source and frame
// allocator: the plug-in's own delivery, without the command-line host's
// module loading and frame handling. bench/compare.sh times it beside
// `ostrel-mp4 frames FILE --summary`. Prints the frame and byte counts, so
// that the two can be checked to do the same work.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "hostkit/com_ptr.h"
#include "hostkit/file_byte_source.h"
#include "hostkit/frame_allocator.h"
#include "plugin/parser_factory.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::string error;
  const hostkit::ComPtr<IByteSource> source = hostkit::OpenFileByteSource(argv[1], &error);
  if (!source) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  hostkit::ComPtr<IMediaParser> parser;
  const hostkit::ComPtr<hostkit::FrameAllocator> allocator = hostkit::FrameAllocator::Create();
  if (FAILED(CreateMp4Parser(nullptr, IID_IMediaParser, parser.PutVoid())) ||
      FAILED(parser->Open(source.Get(), 0, nullptr, allocator.Get()))) {
    std::fprintf(stderr, "%s: the file does not open\n", argv[1]);
    return 1;
  }
  uint64_t frames = 0;
  uint64_t bytes = 0;
  IHostFrame* frame = nullptr;
  while (parser->ReadFrame(0, &frame) == S_OK) {
    ++frames;
    bytes += hostkit::HostFrame::From(frame)->PayloadSize();
    frame->Release();
  }
  std::printf("%" PRIu64 " frames, %" PRIu64 " bytes\n", frames, bytes);
  return 0;
}
