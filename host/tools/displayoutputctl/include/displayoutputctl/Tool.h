#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "displayoutputctl/Transport.h"

namespace displayoutputctl {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // no service, or a transaction that failed
inline constexpr int kExitUsage = 2;   // bad input

inline constexpr int kDefaultWaitMs = 1000;
inline constexpr int kDefaultTimeoutMs = 10000;

// The whole tool without its process: args are the command line without the program name. Reads
// calls from in with --stdin or -, writes results to out and one-line errors to err, and reaches
// the service only through connect, at most once per call and only for calls that need it.
int runTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err, const Connector& connect);

}  // namespace displayoutputctl
