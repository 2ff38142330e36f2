#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace displayoutputctl {

// The candidates closest to word, at most three: those that differ only in case, else those
// fewest typing edits away (within a third of the word), else those that contain it. Empty when
// none is close.
std::vector<std::string> closestNames(std::string_view word,
                                      const std::vector<std::string>& candidates);

// " (did you mean getSupportModes?)" or " (did you mean a, b or c?)"; empty without suggestions.
std::string didYouMean(const std::vector<std::string>& suggestions);

}  // namespace displayoutputctl
