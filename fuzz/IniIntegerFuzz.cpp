// The integer reading rule on any text, against a reference written from the rule itself:
//
//   "0x" or "0X" and more: the rest is hexadecimal digits. Otherwise spaces at the start are
//   skipped, a sign may follow, then "$", "x" or "X" marks the rest as hexadecimal digits;
//   without the mark the rest is decimal digits. Anything else, or a value outside the
//   signed 32-bit range, is no integer.
//
// The reference counts significant digits and leaves the arithmetic to strtoll, where the
// code under test gathers digit by digit. Every integer also reads back from its decimal
// text, as the settings file writes it.

#include "fuzz/FuzzCheck.h"
#include "inifile/IniInteger.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool AllDigits(std::string_view digits, int base) {
    const char* allowed = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
    for (char c : digits)
        if (c == '\0' || std::strchr(allowed, c) == nullptr)
            return false;
    return !digits.empty();
}

std::optional<std::int32_t> Number(std::string_view digits, int base, bool negative) {
    if (!AllDigits(digits, base))
        return std::nullopt;
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    if (digits.size() > (base == 16 ? 8u : 10u))  // 2^31 has 8 hexadecimal, 10 decimal digits
        return std::nullopt;
    const long long magnitude = std::strtoll(std::string(digits).c_str(), nullptr, base);
    const long long value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> Reference(std::string_view text) {
    if (text.size() > 2 && text.starts_with('0') && (text[1] == 'x' || text[1] == 'X'))
        return Number(text.substr(2), 16, false);
    while (text.starts_with(' '))
        text.remove_prefix(1);
    bool negative = false;
    if (text.starts_with('+') || text.starts_with('-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X'))
        return Number(text.substr(1), 16, negative);
    return Number(text, 10, negative);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(ortavo::ParseIniInteger(text) == Reference(text));

    if (size >= 4) {
        std::int32_t n = 0;
        std::memcpy(&n, data, sizeof n);
        FUZZ_CHECK(ortavo::ParseIniInteger(std::to_string(n)) == n);
    }
    return 0;
}
