#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace liblog {

// The filter rules of an ANDROID_LOG_TAGS value such as "displayoutputd:v *:w".
class LogTags {
  public:
    // Unknown or malformed entries are skipped, never fatal.
    static LogTags Parse(std::string_view rules);

    // The priority set for tag (its own entry, else "*"), or -1 when none applies.
    int levelFor(std::string_view tag) const;

  private:
    struct Rule {
        std::string tag;
        int priority;
    };
    std::vector<Rule> rules_;
    int global_ = -1;
};

// Parses the letter of a filter rule (v d i w e f s, either case); -1 when unknown.
int PriorityFromLetter(char letter);

}  // namespace liblog
