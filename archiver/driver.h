// The lhpack command driver: argument checking, member selection, the rewrite of an archive
// through a temporary file, and the listing.
#pragma once

#include <string>
#include <vector>

#include "archiver/host.h"
#include "archiver/progress.h"
#include "codec/stream.h"

namespace lh {
class Lh5Encoder;
}

namespace lh::archiver {

// Runs one command; `args` are the arguments after the program name. Returns the exit
// status. A fatal condition is written to the console's error stream as a line feed, the
// message and a line feed, after the temporary file has been removed. `progress` says how a
// and r show the percentage of a large member.
int runLhpack(const std::vector<std::string>& args, ArchiverFiles& files, Console& console,
              Stream& standardOutput, Lh5Encoder& encoder, const ProgressSettings& progress = {});

}  // namespace lh::archiver
