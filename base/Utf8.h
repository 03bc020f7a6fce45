#pragma once
// UTF-8 as Unicode defines it well-formed: what the reports and the port descriptions take
// apart, since text from a device or from sysfs may be anything.

#include <cstddef>
#include <string_view>

namespace ortavo {

struct TCodePoint {
    char32_t code = 0;
    std::size_t length = 0;  // 0: text[at] begins no well-formed sequence
};

// The code point of the sequence at text[at] and its length; length 0 where there is none
// (a stray continuation byte, an overlong form, a surrogate, a value above U+10FFFF, a
// sequence cut short by the text's end).
TCodePoint DecodeUtf8At(std::string_view text, std::size_t at);

}  // namespace ortavo
