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

// Edits (insert, delete, substitute, swap two neighbours) from a to b, ignoring case.
size_t editDistance(const std::string& a, const std::string& b) {
    const size_t n = a.size();
    const size_t m = b.size();
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[n][m];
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
        const size_t distance = editDistance(typed, name);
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
