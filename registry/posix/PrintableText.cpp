#include "registry/posix/PrintableText.h"

#include "base/Utf8.h"

#include <algorithm>
#include <iterator>

namespace ortavo {
namespace {

struct TCodeRange {
    char32_t first;
    char32_t last;
};

// General category Cf as of Unicode 15.1, in order.
constexpr TCodeRange kFormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

bool IsFormatCharacter(char32_t code) {
    const auto range =
        std::upper_bound(std::begin(kFormatCharacters), std::end(kFormatCharacters), code,
                         [](char32_t value, const TCodeRange& r) { return value < r.first; });
    return range != std::begin(kFormatCharacters) && code <= std::prev(range)->last;
}

bool IsControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || IsFormatCharacter(code);
}

}  // namespace

std::string PrintableText(std::string_view utf8) {
    std::string shown;
    shown.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const TCodePoint decoded = DecodeUtf8At(utf8, at);
        if (decoded.length == 0 || IsControl(decoded.code)) {
            shown += '?';
            at += std::max<std::size_t>(decoded.length, 1);
        } else {
            shown += utf8.substr(at, decoded.length);
            at += decoded.length;
        }
    }
    return shown;
}

}  // namespace ortavo
