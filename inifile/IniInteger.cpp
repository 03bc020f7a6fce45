/*
 * Parses a signed 32-bit integer in decimal or hexadecimal: the entry point settles sign and base,
 * and one digit loop serves both.
 */
#include "inifile/IniInteger.h"

namespace ortavo {
namespace {

int DigitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    // A letter is no digit in base 10: 'a' gives 10, which is not below the base, and so -1.
    return value < base ? value : -1;
}

// The magnitude is gathered in 64 bits and checked after every digit, so long digit runs
// cannot overflow before the range check.
std::optional<std::int32_t> Digits(std::string_view digits, int base, bool negative) {
    if (digits.empty())
        return std::nullopt;
    // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
    const std::int64_t limit = negative ? std::int64_t{INT32_MAX} + 1 : std::int64_t{INT32_MAX};
    std::int64_t magnitude = 0;
    for (char c : digits) {
        const int digit = DigitValue(c, base);
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

bool IsHexMark(char c) {
    return c == '$' || c == 'x' || c == 'X';
}

}  // namespace

std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
    // This form is matched only at the very start, without blanks or sign: "0x10" is 16, but
    // "-0x10" goes on to the decimal digits and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return Digits(text.substr(2), 16, false);

    std::size_t at = text.find_first_not_of(' ');
    if (at == std::string_view::npos)
        return std::nullopt;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') {
        negative = text[at] == '-';
        ++at;
    }
    if (at < text.size() && IsHexMark(text[at]))
        return Digits(text.substr(at + 1), 16, negative);
    // A lone sign leaves an empty rest here, which Digits refuses.
    return Digits(text.substr(at), 10, negative);
}

}  // namespace ortavo
