#include "inifile/IniEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace ortavo {
namespace {

using namespace std::string_literals;

// UTF-8 text as UTF-16 bytes with the byte-order mark, built by hand for the cases below.
std::string Utf16(std::u16string_view text, bool bigEndian) {
    std::string out;
    for (const char16_t unit : u"\uFEFF"s + std::u16string(text)) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

TEST(IniEncoding, Utf16ReadsAsUtf8AndWritesBackByteForByte) {
    const std::u16string text = u"[ComPort]\r\nPort=COM1\r\n; Grüße \u20AC \U0001F50C\r\n";
    const std::string utf8 =
        "[ComPort]\r\nPort=COM1\r\n; Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC \xF0\x9F\x94\x8C\r\n";
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        const std::string bytes = Utf16(text, bigEndian);
        const TIniDecoded decoded = DecodeIniBytes(bytes);
        EXPECT_EQ(decoded.encoding, bigEndian ? TIniEncoding::Utf16BE : TIniEncoding::Utf16LE);
        EXPECT_TRUE(decoded.exact);
        EXPECT_EQ(decoded.text, utf8);
        EXPECT_EQ(EncodeIniText(decoded.text, decoded.encoding), bytes);
    }
    EXPECT_EQ(DecodeIniBytes("\xFF\xFE"s).text, "");
    EXPECT_EQ(EncodeIniText("", TIniEncoding::Utf16LE), "\xFF\xFE"s);
}

TEST(IniEncoding, OtherBytesAreTakenAsTheyAre) {
    for (const std::string& bytes :
         {"[ComPort]\r\nPort=\xFF\xFE\r\n"s, "\xEF\xBB\xBF[A]\r\n"s, "\xFF"s, ""s, "\xFE"s}) {
        const TIniDecoded decoded = DecodeIniBytes(bytes);
        EXPECT_EQ(decoded.encoding, TIniEncoding::Bytes);
        EXPECT_EQ(decoded.text, bytes);
        EXPECT_EQ(EncodeIniText(bytes, TIniEncoding::Bytes), bytes);
    }
}

// Broken UTF-16 still reads, but is marked as not to be written back; text that is no UTF-8
// cannot go into a UTF-16 file.
TEST(IniEncoding, WhatCannotRoundTripIsReported) {
    const std::string broken[] = {
        Utf16(u"[A]\r\nk=v\r\n", false) + "\x00"s,            // odd length
        Utf16(u"[A]\r\nk=", false) + "\x00\xD8"s + "v\x00"s,  // lone high surrogate
        Utf16(u"[A]\r\nk=", true) + "\xDC\x00"s,              // lone low surrogate
    };
    for (const std::string& bytes : broken) {
        const TIniDecoded decoded = DecodeIniBytes(bytes);
        EXPECT_FALSE(decoded.exact);
        EXPECT_TRUE(decoded.text.starts_with("[A]\r\nk=")) << decoded.text;
        EXPECT_NE(decoded.text.find("\xEF\xBF\xBD"), std::string::npos);
    }
    for (const std::string& text :
         {"Port=\xFF"s, "\xC0\xAF"s, "\xED\xA0\x80"s, "\xE2\x82"s, "\xF4\x90\x80\x80"s})
        EXPECT_EQ(EncodeIniText(text, TIniEncoding::Utf16BE), std::nullopt) << text;
}

// ASCII or Latin-1 text as UTF-16 without a byte-order mark, as scripts write it.
std::string Unmarked(std::string_view latin1, bool bigEndian) {
    std::string out;
    for (const char c : latin1) {
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}

// Without a byte-order mark, NUL in every other byte and in no other tells UTF-16 and its
// byte order; it is written back in that order and without a mark.
TEST(IniEncoding, Utf16WithoutByteOrderMarkIsRecognised) {
    const std::string latin1 = "[ComPort]\r\nPort=COM4\r\n; caf\xE9\r\n";
    const std::string utf8 = "[ComPort]\r\nPort=COM4\r\n; caf\xC3\xA9\r\n";
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        const std::string bytes = Unmarked(latin1, bigEndian);
        const TIniDecoded decoded = DecodeIniBytes(bytes);
        EXPECT_EQ(decoded.encoding, bigEndian ? TIniEncoding::Utf16BE : TIniEncoding::Utf16LE);
        EXPECT_FALSE(decoded.byteOrderMark);
        EXPECT_TRUE(decoded.exact);
        EXPECT_EQ(decoded.text, utf8);
        EXPECT_EQ(EncodeIniText(decoded.text, decoded.encoding, false), bytes);
        // A character that would end the NUL pattern cannot be written without a mark.
        EXPECT_EQ(EncodeIniText("Port=\xE2\x82\xAC", decoded.encoding, false), std::nullopt);
    }
    EXPECT_TRUE(DecodeIniBytes(Utf16(u"[A]", false)).byteOrderMark);
}

TEST(IniEncoding, NulBytesWithoutThePatternAreNoUtf16) {
    const std::string cases[] = {
        "[\0A\0B"s,          // odd length
        "[\0\0\0A\0"s,       // a NUL character
        "[\0A\x01"s,         // a high byte that is not NUL
        "[A\0\0"s,           // NULs on both sides
        "Port=COM1\0junk"s,  // 8-bit text with a stray NUL
        "\0\0"s,
    };
    for (const std::string& bytes : cases) {
        const TIniDecoded decoded = DecodeIniBytes(bytes);
        EXPECT_EQ(decoded.encoding, TIniEncoding::Bytes);
        EXPECT_EQ(decoded.text, bytes);
    }
}

}  // namespace
}  // namespace ortavo
