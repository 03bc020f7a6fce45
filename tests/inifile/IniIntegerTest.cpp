/*
 * Runs ParseIniInteger over one table of texts that must give a number and one of texts that must
 * give nullopt. Between them the tables fix the accepted prefixes, signs and blanks, and both ends
 * of the 32-bit range.
 */
#include "inifile/IniInteger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ortavo {
namespace {

struct Case {
    std::string text;
    std::optional<std::int32_t> value;
};

TEST(IniInteger, ReadsTheForms) {
    // The range applies after the sign: -$80000000 is INT32_MIN, while the same digits without a
    // minus are rejected below.
    const Case cases[] = {
        {"9600", 9600},
        {"0x2580", 0x2580},
        {"0X1f", 31},
        {"$4B0", 1200},
        {"x10", 16},
        {"X10", 16},
        {"-$10", -16},
        {"+x10", 16},
        {"   42", 42},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"0x7FFFFFFF", INT32_MAX},
        {"-$80000000", INT32_MIN},
        {std::string(40, '0') + "1", 1},  // long digit runs are still range-checked correctly
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseIniInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(IniInteger, RejectsWhatIsNotAnInteger) {
    // Leading spaces pass, but a tab or a trailing space does not. A sign may precede $ or x, yet
    // not 0x.
    const std::string rejected[] = {
        "",
        " ",
        "abc",
        "12 ",
        "12a",
        "1.5",
        "1,5",
        "-",
        "+",
        "$",
        "x",
        "0x",
        "-0x10",
        "0x-10",
        "0xg",
        "$$1",
        "- 1",
        "2147483648",
        "-2147483649",
        "0x80000000",
        "0xFFFFFFFF",
        "99999999999999999999",
        std::string("1\0", 2),
        "\t5",
    };
    for (const auto& text : rejected)
        EXPECT_EQ(ParseIniInteger(text), std::nullopt) << '"' << text << '"';
}

}  // namespace
}  // namespace ortavo
