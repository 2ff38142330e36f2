#include "displayoutputctl/Suggest.h"

#include <algorithm>

namespace displayoutputctl {

namespace {

constexpr size_t kMaxSuggestions = 3;

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

// Edits (insert, delete, substitute, swap two neighbours) from a to b, both lower case, or
// limit + 1 once it is clear that there are more than limit. Three rows of the table are enough
// for the swap.
size_t editDistance(const std::string& a, const std::string& b, size_t limit) {
    const size_t m = b.size();
    std::vector<size_t> before(m + 1), previous(m + 1), current(m + 1);
    for (size_t j = 0; j <= m; ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        size_t rowBest = current[0];
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
            rowBest = std::min(rowBest, current[j]);
        }
        // No later row is cheaper than this one.
        if (rowBest > limit) return limit + 1;
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[m];
}

}  // namespace

std::vector<std::string> closestNames(std::string_view word,
                                      const std::vector<std::string>& candidates) {
    // Words of any length cost quadratic time; nothing that long is a typo of a name.
    constexpr size_t kLongestWord = 64;
    if (word.empty() || word.size() > kLongestWord) return {};
    const std::string typed = lowered(word);
    // A third of the word, at least one and at most three edits.
    const size_t allowed = std::clamp<size_t>(typed.size() / 3, 1, 3);
    std::vector<std::pair<size_t, std::string>> ranked;
    for (const std::string& candidate : candidates) {
        const std::string name = lowered(candidate);
        // Lengths further apart than the edits allowed rule a name out without the table.
        const size_t apart = name.size() > typed.size() ? name.size() - typed.size()
                                                        : typed.size() - name.size();
        const size_t distance = apart <= allowed ? editDistance(typed, name, allowed) : allowed + 1;
        if (distance <= allowed) {
            ranked.emplace_back(distance, candidate);
        } else if (typed.size() >= 4 && name.find(typed) != std::string::npos) {
            ranked.emplace_back(allowed + 1, candidate);
        }
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Only the closest: a second-best name is more noise than help.
    std::vector<std::string> names;
    for (const auto& [distance, name] : ranked) {
        if (names.size() == kMaxSuggestions || distance != ranked.front().first) break;
        names.push_back(name);
    }
    return names;
}

std::string didYouMean(const std::vector<std::string>& suggestions) {
    if (suggestions.empty()) return {};
    std::string text = " (did you mean ";
    for (size_t i = 0; i < suggestions.size(); ++i) {
        if (i > 0) text += i + 1 == suggestions.size() ? " or " : ", ";
        text += suggestions[i];
    }
    return text + "?)";
}

}  // namespace displayoutputctl
