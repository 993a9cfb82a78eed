// The tool's JSON outputs, run and parsed for the end-to-end tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/tools/json_value.h"
#include "tests/tools/tool_runner.h"

namespace tooltest {

// `ostrel-mp4 info FILE --json ARGS...`: the parsed object. A wrong exit
// status or output that is not one JSON object fails the calling test.
Json InfoJson(const std::string& file, const std::vector<std::string>& arguments = {}, int expectedStatus = 0);
// `ostrel-mp4 frames FILE --json ARGS...`: one object per line.
std::vector<Json> FramesJson(const std::string& file, const std::vector<std::string>& arguments = {});

// The "CodecID" of every track of an info object, in track order.
std::vector<std::string> CodecIds(const Json& info);
// The "md5" of every frame of one track, in delivery order.
std::vector<std::string> TrackMd5s(const std::vector<Json>& frames, int64_t track);

// `ffprobe -v error ARGS... -of json FILE`: the parsed output; a failing run
// or output that is not JSON fails the calling test.
std::optional<Json> ProbeJson(const std::string& file, const std::vector<std::string>& arguments);

struct Packets {
  std::vector<std::string> md5s;
  std::vector<int64_t> sizes;
};
// What ffprobe reads for one stream ("v:0"): the MD5 and size of every packet.
Packets ProbePackets(const std::string& file, const std::string& stream);

}  // namespace tooltest
