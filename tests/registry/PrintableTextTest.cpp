// The filter a device's own words pass before they are shown: which characters become "?".

#include "registry/posix/PrintableText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ortavo::test {
namespace {

std::string Utf8(char32_t code) {
    std::string text;
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
    return text;
}

// The first and last character of every run of controls and format characters (Cf), and the
// neighbours that are not, so that a run cut short or one too long both show.
TEST(PrintableText, ControlsAndFormatCharactersBecomeQuestionMarksAndTheirNeighboursStay) {
    const std::vector<char32_t> controls = {
        0x0000,  0x001F,  0x007F,  0x0080,  0x009F,  0x00AD,  0x0600,  0x0605,  0x061C,  0x06DD,
        0x070F,  0x0890,  0x0891,  0x08E2,  0x180E,  0x200B,  0x200F,  0x202A,  0x202E,  0x2060,
        0x2064,  0x2066,  0x206F,  0xFEFF,  0xFFF9,  0xFFFB,  0x110BD, 0x110CD, 0x13430, 0x1343F,
        0x1BCA0, 0x1BCA3, 0x1D173, 0x1D17A, 0xE0001, 0xE0020, 0xE007F,
    };
    const std::vector<char32_t> shown = {
        0x0020,  0x007E,  0x00A0,  0x00AC,  0x00AE,  0x05FF,   0x0606,  0x061B,  0x061D,  0x06DC,
        0x06DE,  0x070E,  0x0710,  0x088F,  0x0892,  0x08E1,   0x08E3,  0x180D,  0x180F,  0x200A,
        0x2010,  0x2028,  0x2029,  0x202F,  0x205F,  0x2065,   0x2070,  0xFEFE,  0xFF00,  0xFFF8,
        0xFFFC,  0x110BC, 0x110BE, 0x110CC, 0x110CE, 0x1342F,  0x13440, 0x1BC9F, 0x1BCA4, 0x1D172,
        0x1D17B, 0xE0000, 0xE0002, 0xE001F, 0xE0080, 0x10FFFF,
    };
    for (const char32_t code : controls)
        EXPECT_EQ(PrintableText("a" + Utf8(code) + "b"), "a?b")
            << std::hex << "U+" << static_cast<unsigned>(code);
    for (const char32_t code : shown)
        EXPECT_EQ(PrintableText("a" + Utf8(code) + "b"), "a" + Utf8(code) + "b")
            << std::hex << "U+" << static_cast<unsigned>(code);
}

// Each byte that begins no well-formed sequence is one "?"; the bytes after it are read anew.
TEST(PrintableText, BytesThatAreNoUtf8BecomeQuestionMarks) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\x9BK", "?K"},               // CSI (erase the line) of an 8-bit terminal
        {"Z\xFCrich", "Z?rich"},       // Latin-1
        {"\xC0\xAF", "??"},            // an overlong "/"
        {"\xE0\x80\xAF", "???"},       // the same in three bytes
        {"\xED\xA0\x80", "???"},       // a surrogate
        {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
        {"\xF5\x80", "??"},            // a lead byte that is never used
        {"x\xE2\x80", "x??"},          // cut short at the end
        {"\xE2\x80Z", "??Z"},          // cut short before an ASCII letter
        {"\xC2\xA0\xC3\xBC\xE2\x82\xAC\xF0\x9F\x94\x8C",
         "\xC2\xA0\xC3\xBC\xE2\x82\xAC\xF0\x9F\x94\x8C"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(PrintableText(text), expected) << testing::PrintToString(text);
}

}  // namespace
}  // namespace ortavo::test
