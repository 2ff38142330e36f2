#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "displayoutputctl/ExitStatus.h"
#include "displayoutputctl/Transport.h"

namespace displayoutputctl {

inline constexpr int kDefaultWaitMs = 1000;
inline constexpr int kDefaultTimeoutMs = 10000;

// The whole tool without its process: args are the command line without the program name. Reads
// calls from in with --stdin or -, writes results to out and one-line errors and warnings to err,
// and reaches the service only through connect, at most once per call and only for calls that
// need it; `dump --hal` reaches the HAL through halDebug.
int runTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err, const Connector& connect, const HalDebugFetcher& halDebug = {});

}  // namespace displayoutputctl
