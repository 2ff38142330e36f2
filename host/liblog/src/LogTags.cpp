/*
 * Turns a filter string into per-tag priorities and answers lookups against them. Parse splits the
 * text at whitespace, reads each entry's letter through PriorityFromLetter and drops what it
 * cannot read. levelFor then prefers a tag's own rule to the "*" level.
 */
#include "LogTags.h"

#include <android/log.h>

#include <cctype>

namespace liblog {

int PriorityFromLetter(char letter) {
    // The cast matters because tolower is undefined for negative char values.
    switch (std::tolower(static_cast<unsigned char>(letter))) {
        case 'v':
            return ANDROID_LOG_VERBOSE;
        case 'd':
            return ANDROID_LOG_DEBUG;
        case 'i':
            return ANDROID_LOG_INFO;
        case 'w':
            return ANDROID_LOG_WARN;
        case 'e':
            return ANDROID_LOG_ERROR;
        case 'f':
            return ANDROID_LOG_FATAL;
        case 's':
            return ANDROID_LOG_SILENT;
        default:
            return -1;
    }
}

LogTags LogTags::Parse(std::string_view rules) {
    LogTags tags;
    size_t pos = 0;
    while (pos < rules.size()) {
        while (pos < rules.size() && std::isspace(static_cast<unsigned char>(rules[pos]))) ++pos;
        size_t end = pos;
        while (end < rules.size() && !std::isspace(static_cast<unsigned char>(rules[end]))) ++end;
        std::string_view entry = rules.substr(pos, end - pos);
        pos = end;
        // Trailing whitespace leaves an empty entry at the end of the text.
        if (entry.empty()) continue;

        // As logcat: "tag" alone means "tag:v".
        std::string_view tag = entry;
        int priority = ANDROID_LOG_VERBOSE;
        // The last colon splits the entry, so a tag may contain colons: "a:b:w" sets tag "a:b" to
        // warn.
        if (size_t colon = entry.rfind(':'); colon != std::string_view::npos) {
            tag = entry.substr(0, colon);
            std::string_view letter = entry.substr(colon + 1);
            // Exactly one letter is accepted; "tag:" and "tag:warn" both give -1 and are skipped.
            priority = letter.size() == 1 ? PriorityFromLetter(letter[0]) : -1;
        }
        if (tag.empty() || priority < 0) continue;

        if (tag == "*") {
            tags.global_ = priority;
            continue;
        }
        // A repeated tag overwrites its earlier rule, so the last entry wins and rules_ holds one
        // rule per tag.
        bool replaced = false;
        for (Rule& rule : tags.rules_) {
            if (rule.tag == tag) {
                rule.priority = priority;
                replaced = true;
            }
        }
        if (!replaced) tags.rules_.push_back({std::string(tag), priority});
    }
    return tags;
}

int LogTags::levelFor(std::string_view tag) const {
    for (const Rule& rule : rules_) {
        if (rule.tag == tag) return rule.priority;
    }
    return global_;
}

}  // namespace liblog
