/*
 * Lowercases byte by byte, through unsigned char because std::tolower is undefined for other
 * negative values.
 */
#include "HeaderText.h"

#include <algorithm>
#include <cctype>

namespace console {

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace console
