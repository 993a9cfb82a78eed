/*
 * Runs the tool or ffprobe once per call and hands its standard output to the strict JSON reader.
 * Failures are recorded with gtest's non-fatal checks, since the fatal ones need a function
 * returning void, so callers go on with an empty value. The functions that pick out codec IDs and
 * frame hashes work on values already parsed, while the packet reader makes its own ffprobe run.
 */
#include "tests/tools/tool_json.h"

#include <gtest/gtest.h>

namespace tooltest {

Json InfoJson(const std::string& file, const std::vector<std::string>& arguments, int expectedStatus) {
  std::vector<std::string> command = {"info", file, "--json"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const RunResult run = RunTool(command);
  EXPECT_EQ(run.exitStatus, expectedStatus) << file << "\n" << run.err;
  std::string error;
  std::optional<Json> info = Json::Parse(run.out, &error);
  // Valid JSON of another type is refused too; the null value returned instead has Size() 0.
  if (!info || info->type() != Json::Type::Object) {
    ADD_FAILURE() << file << ": not one JSON object: " << error << "\n" << run.out;
    return Json();
  }
  return *info;
}

std::vector<Json> FramesJson(const std::string& file, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {"frames", file, "--json"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const RunResult run = RunTool(command);
  EXPECT_EQ(run.exitStatus, 0) << file << "\n" << run.err;
  std::string error;
  std::optional<std::vector<Json>> frames = Json::ParseLines(run.out, &error);
  if (!frames) {
    ADD_FAILURE() << file << ": not JSON Lines: " << error;
    return {};
  }
  return *frames;
}

std::vector<std::string> CodecIds(const Json& info) {
  std::vector<std::string> ids;
  // A track without the key adds an empty string, so entry i still belongs to track i.
  for (size_t i = 0; i < info["tracks"].Size(); ++i) ids.push_back(info["tracks"][i]["properties"]["CodecID"].Str());
  return ids;
}

std::vector<std::string> TrackMd5s(const std::vector<Json>& frames, int64_t track) {
  std::vector<std::string> md5s;
  for (const Json& frame : frames)
    if (frame["track"].Int() == track) md5s.push_back(frame["md5"].Str());
  return md5s;
}

std::optional<Json> ProbeJson(const std::string& file, const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"-v", "error"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  all.insert(all.end(), {"-of", "json", file});
  const RunResult run = RunProgram("ffprobe", all);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  std::string error;
  std::optional<Json> probe = Json::Parse(run.out, &error);
  EXPECT_TRUE(probe) << error;
  return probe;
}

Packets ProbePackets(const std::string& file, const std::string& stream) {
  const std::optional<Json> probe =
      ProbeJson(file, {"-select_streams", stream, "-show_entries", "packet=size,data_hash", "-show_data_hash", "MD5"});
  Packets packets;
  if (!probe) return packets;
  const Json& list = (*probe)["packets"];
  for (size_t i = 0; i < list.Size(); ++i) {
    const std::string hash = list[i]["data_hash"].Str();
    // "MD5:ab12" gives "ab12"; with no colon, npos + 1 wraps to 0 and the whole text is kept.
    packets.md5s.push_back(hash.substr(hash.find(':') + 1));
    // ffprobe writes the size as a JSON string, and std::stoll throws if no number can be read.
    // Both lists grow together, so one index names one packet.
    packets.sizes.push_back(std::stoll(list[i]["size"].Str()));
  }
  return packets;
}

}  // namespace tooltest
