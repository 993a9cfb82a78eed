// The commands of ostrel-mp4; each returns the exit status.
#pragma once

#include "tools/command_line.h"

int RunInfo(const Options& options);
int RunFrames(const Options& options);
int RunExtract(const Options& options);
int RunRegistration(const Options& options);
