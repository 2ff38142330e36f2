/*
 * Pins down how command-line words become typed values: 32-bit integers, booleans, transaction
 * codes and the splitting of a line into words. The parsers return an optional and describe a
 * failure through the error pointer, so the tests for bad input check both the empty result and
 * the text. Tables hold the integer cases, and each failure message names the input concerned.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "displayoutputctl/Arguments.h"

namespace displayoutputctl {
namespace {

struct IntCase {
    const char* text;
    int32_t value;
};

// Hex is read as a 32-bit pattern, so 0xffffffff is -1 and 0x80000000 is INT32_MIN. Decimal is
// read as a signed value, and there 2147483648 is already too large.
TEST(ArgumentsTest, ParsesInt32InDecimalAndHex) {
    const IntCase cases[] = {
            {"0", 0},
            {"7", 7},
            {"-1", -1},
            {"+5", 5},
            {"2147483647", INT32_MAX},
            {"-2147483648", INT32_MIN},
            {"0x040A", 0x040a},
            {"0X10", 16},
            {"0xffffffff", -1},
            {"0x80000000", INT32_MIN},
            {"007", 7},
    };
    for (const IntCase& c : cases) {
        std::string error;
        EXPECT_EQ(parseInt32(c.text, &error), c.value) << c.text << ": " << error;
    }
}

struct BadCase {
    std::string text;
    const char* problem;
};

// Malformed text and values too large get different messages. One sign is allowed, and not before
// hex; a leading blank is refused as well. The longest numbers do not fit 64 bits either, and must
// still be reported as out of range rather than wrap.
TEST(ArgumentsTest, RejectsNonNumbersAndValuesOutside32Bits) {
    const BadCase cases[] = {
            {"", "is not a number"},
            {"abc", "is not a number"},
            {"12abc", "is not a number"},
            {"1.5", "is not a number"},
            {"-", "is not a number"},
            {"--1", "is not a number"},
            {"+-1", "is not a number"},
            {"0x", "is not a number"},
            {"0xg", "is not a number"},
            {"-0x5", "is not a number"},
            {" 5", "is not a number"},
            {"2147483648", "is out of the 32-bit range"},
            {"-2147483649", "is out of the 32-bit range"},
            {"0x100000000", "is out of the 32-bit range"},
            {"99999999999999999999999999", "is out of the 32-bit range"},
            {"0xffffffffffffffffffffffff", "is out of the 32-bit range"},
    };
    for (const BadCase& c : cases) {
        std::string error;
        EXPECT_FALSE(parseInt32(c.text, &error).has_value()) << c.text;
        EXPECT_NE(error.find(c.problem), std::string::npos) << c.text << ": " << error;
    }
}

TEST(ArgumentsTest, ParsesBooleansAsWordsOrDigits) {
    std::string error;
    EXPECT_EQ(parseBool("true", &error), true);
    EXPECT_EQ(parseBool("1", &error), true);
    // Comparing with false also fails on an empty optional, so a rejected word cannot pass for a
    // parsed false.
    EXPECT_EQ(parseBool("false", &error), false);
    EXPECT_EQ(parseBool("0", &error), false);
    for (const char* bad : {"yes", "TRUE", "2", "", "-1", "truex"}) {
        // Cleared so that the message of an earlier word cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(parseBool(bad, &error).has_value()) << bad;
        EXPECT_NE(error.find("is not a boolean"), std::string::npos) << error;
    }
}

// Both ends of the range are tried: 1 and 0xffffff pass, while their neighbours 0 and 0x1000000
// are refused.
TEST(ArgumentsTest, TransactionCodesStayInTheUserRange) {
    std::string error;
    EXPECT_EQ(parseTransactionCode("1", &error), 1u);
    EXPECT_EQ(parseTransactionCode("42", &error), 42u);
    EXPECT_EQ(parseTransactionCode("0xffffff", &error), 0xffffffu);
    for (const char* bad : {"0", "-1", "0x1000000", "x"}) {
        error.clear();
        EXPECT_FALSE(parseTransactionCode(bad, &error).has_value()) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(ArgumentsTest, SplitsWordsAtBlanksAndTabs) {
    // Runs of separators yield no empty words, and a trailing carriage return and newline are
    // dropped like blanks.
    EXPECT_EQ(splitWords("  setDisplayOutputMode\t0   7 \r\n"),
              (std::vector<std::string>{"setDisplayOutputMode", "0", "7"}));
    EXPECT_TRUE(splitWords("").empty());
    EXPECT_TRUE(splitWords(" \t ").empty());
}

TEST(ArgumentsTest, ErrorsQuoteInputOnOneLine) {
    std::string error;
    // The input is 103 characters long, so a message under 100 must have shortened it, and the
    // newline has to appear in escaped form.
    ASSERT_FALSE(parseInt32(std::string("1\n2") + std::string(100, 'x'), &error));
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_NE(error.find("\\x0a"), std::string::npos) << error;
    EXPECT_LT(error.size(), 100u) << error;
}

}  // namespace
}  // namespace displayoutputctl
