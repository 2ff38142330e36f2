/*
 * Turns command-line text into typed values for the command parser. Each parser accepts the whole
 * word or nothing: on failure it returns nullopt and leaves a message quoting the word in *error.
 * Decimal and hex numbers share parseDigits, which works on unsigned 64-bit magnitudes, so sign
 * and 32-bit range are settled afterwards in parseInt32. parseTransactionCode narrows that result
 * further.
 */
#include "displayoutputctl/Arguments.h"

#include <charconv>
#include <limits>

#include "displayoutputctl/Quote.h"

namespace displayoutputctl {

namespace {

// A bare "0x" is too short to count as hex; it goes on to the decimal branch and fails there at
// the x.
bool startsWithHexPrefix(std::string_view text) {
    return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Parses all of text in the given base; false on junk, an empty text or overflow of uint64.
bool parseDigits(std::string_view text, int base, uint64_t* value, bool* overflow) {
    *overflow = false;
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *value, base);
    if (ec == std::errc::result_out_of_range) {
        // Skip the remaining digits so that a long number still counts as a number.
        *overflow = true;
        return ptr == end;
    }
    return ec == std::errc() && ptr == end;
}

}  // namespace

// Hex takes no sign: "-0x10" is read as decimal and stops at the x, so it is not a number.
std::optional<int32_t> parseInt32(std::string_view text, std::string* error) {
    uint64_t magnitude = 0;
    bool overflow = false;
    if (startsWithHexPrefix(text)) {
        if (!parseDigits(text.substr(2), 16, &magnitude, &overflow)) {
            *error = quote(text) + " is not a number";
            return std::nullopt;
        }
        // On overflow magnitude keeps its initial 0, so the flag has to be tested as well as the
        // value.
        if (overflow || magnitude > std::numeric_limits<uint32_t>::max()) {
            *error = quote(text) + " is out of the 32-bit range";
            return std::nullopt;
        }
        // Hex text is a bit pattern, not a magnitude: 0xffffffff gives -1 and 0x80000000 gives
        // -2147483648.
        return static_cast<int32_t>(static_cast<uint32_t>(magnitude));
    }
    bool negative = false;
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    // from_chars would take a second sign; the digits must start with a digit.
    if (digits.empty() || digits[0] < '0' || digits[0] > '9' ||
        !parseDigits(digits, 10, &magnitude, &overflow)) {
        *error = quote(text) + " is not a number";
        return std::nullopt;
    }
    // The negative side reaches one further: "-2147483648" fits, "2147483648" does not.
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    if (overflow || magnitude > limit) {
        *error = quote(text) + " is out of the 32-bit range";
        return std::nullopt;
    }
    // Negated in 64 bits, because the magnitude 2147483648 does not fit an int32_t before the sign
    // is applied.
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                    : static_cast<int32_t>(magnitude);
}

// The match is exact, so "True" and "01" are refused.
std::optional<bool> parseBool(std::string_view text, std::string* error) {
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    *error = quote(text) + " is not a boolean (true, false, 1 or 0)";
    return std::nullopt;
}

std::optional<uint32_t> parseTransactionCode(std::string_view text, std::string* error) {
    std::optional<int32_t> value = parseInt32(text, error);
    if (!value) return std::nullopt;
    // Hex above 0x7fffffff has become negative by now and fails the lower bound: 0xffffffff
    // arrives as -1.
    if (*value < 1 || *value > 0xffffff) {
        *error = "transaction code " + quote(text) + " is outside 1 to 0xffffff";
        return std::nullopt;
    }
    return static_cast<uint32_t>(*value);
}

// Quotes and backslashes have no special meaning here. A run of blanks separates once, and blanks
// at either end add no empty word.
std::vector<std::string> splitWords(std::string_view line) {
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < line.size()) {
        const size_t start = line.find_first_not_of(" \t\r\n", pos);
        if (start == std::string_view::npos) break;
        size_t end = line.find_first_of(" \t\r\n", start);
        if (end == std::string_view::npos) end = line.size();
        words.emplace_back(line.substr(start, end - start));
        pos = end;
    }
    return words;
}

}  // namespace displayoutputctl
