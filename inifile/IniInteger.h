#pragma once
// Integers as a hand-edited settings file spells them.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ortavo {

// "0x"/"0X" followed by hexadecimal digits (only when the text is longer than two
// characters); otherwise leading blanks, an optional sign, then "$", "x" or "X" for
// hexadecimal digits, or decimal digits. Nothing may follow the digits. Empty when the text
// is not of that form or the value does not fit a signed 32-bit integer.
std::optional<std::int32_t> ParseIniInteger(std::string_view text);

}  // namespace ortavo
