#include "LogLine.h"

#include <cctype>

#include "LogTags.h"

namespace liblog {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "MM-DD HH:MM:SS.mmm": digits where FormatThreadtime puts them.
bool isStamp(std::string_view text) {
    static constexpr std::string_view kShape = "00-00 00:00:00.000";
    if (text.size() < kShape.size()) return false;
    for (size_t i = 0; i < kShape.size(); ++i) {
        if (kShape[i] == '0' ? !isDigit(text[i]) : text[i] != kShape[i]) return false;
    }
    return true;
}

bool readNumber(std::string_view line, size_t* pos, pid_t* value) {
    while (*pos < line.size() && line[*pos] == ' ') ++*pos;
    const size_t start = *pos;
    long number = 0;
    while (*pos < line.size() && isDigit(line[*pos]) && *pos - start < 10) {
        number = number * 10 + (line[*pos] - '0');
        ++*pos;
    }
    *value = static_cast<pid_t>(number);
    return *pos > start;
}

}  // namespace

bool ParseThreadtime(std::string_view line, LogLine* out) {
    if (!isStamp(line)) return false;
    size_t pos = 18;
    if (!readNumber(line, &pos, &out->pid) || !readNumber(line, &pos, &out->tid)) return false;
    if (pos + 3 > line.size() || line[pos] != ' ' || line[pos + 2] != ' ') return false;
    out->priority = PriorityFromLetter(line[pos + 1]);
    if (out->priority < 0) return false;
    pos += 3;
    const size_t colon = line.find(": ", pos);
    if (colon == std::string_view::npos) return false;
    size_t end = colon;
    while (end > pos && line[end - 1] == ' ') --end;
    out->tag.assign(line.substr(pos, end - pos));
    out->message.assign(line.substr(colon + 2));
    return true;
}

bool IsFilterSpec(std::string_view entry) {
    if (entry.empty()) return false;
    const size_t colon = entry.rfind(':');
    if (colon == std::string_view::npos) return true;
    return colon > 0 && colon + 2 == entry.size() && PriorityFromLetter(entry[colon + 1]) >= 0;
}

}  // namespace liblog
