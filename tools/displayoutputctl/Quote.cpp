/*
 * Wraps text in single quotes, showing control bytes as hex escapes (a tab as \x09) and cutting
 * after 40 input bytes, in which case three dots stand before the closing quote.
 */
#include "displayoutputctl/Quote.h"

#include <cstdio>

namespace displayoutputctl {

namespace {
constexpr size_t kMaxShown = 40;
}

std::string quote(std::string_view text) {
    std::string out = "'";
    const bool cut = text.size() > kMaxShown;
    for (char c : text.substr(0, kMaxShown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    if (cut) out += "...";
    out += "'";
    return out;
}

}  // namespace displayoutputctl
