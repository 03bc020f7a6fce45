/*
 * Converts settings files between their stored bytes and the 8-bit text that the INI code edits.
 * Decoding picks the encoding from a byte-order mark, or else from where the NUL bytes lie, and
 * turns UTF-16 into UTF-8; other bytes pass through untouched. Encoding reverses this with the
 * encoding and mark that decoding reported, and refuses text that would not come back the same
 * way.
 */
#include "inifile/IniEncoding.h"

#include <cstdint>

namespace ortavo {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Each further byte carries six bits under the prefix 10, and the first byte's prefix tells the
// length: U+00E9 becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::string& out, char32_t unit, bool bigEndian) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
}

// The next code point of UTF-8 text at at, advancing at; nothing for a malformed sequence,
// an overlong form, a surrogate or a value beyond U+10FFFF.
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    int extra = 0;
    char32_t c = 0;
    if (first < 0x80) {
        ++at;
        return first;
    } else if ((first & 0xE0) == 0xC0) {
        extra = 1, c = first & 0x1F;
    } else if ((first & 0xF0) == 0xE0) {
        extra = 2, c = first & 0x0F;
    } else if ((first & 0xF8) == 0xF0) {
        extra = 3, c = first & 0x07;
    } else {
        return std::nullopt;
    }
    // The last byte of the sequence is at at + extra, so a sequence cut off by the text's end is
    // refused before anything beyond it is read.
    if (at + extra >= text.size())
        return std::nullopt;
    for (int i = 1; i <= extra; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    // The smallest code point that needs each number of extra bytes. C0 80 decodes to 0 with one
    // extra byte, below 0x80, and so is refused as overlong.
    constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[extra] || c > 0x10FFFF || IsHighSurrogate(c) || IsLowSurrogate(c))
        return std::nullopt;
    // at moves only once the whole sequence has passed; after a failure it still points at the
    // first byte.
    at += static_cast<std::size_t>(extra) + 1;
    return c;
}

TIniDecoded DecodeUtf16(std::string_view bytes, TIniEncoding encoding, bool byteOrderMark) {
    const bool bigEndian = encoding == TIniEncoding::Utf16BE;
    TIniDecoded decoded{encoding, {}, true, byteOrderMark};
    const auto unitAt = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    // Rounds down, so an odd last byte is left for the check after the loop.
    const std::size_t units = bytes.size() / 2;
    // With a mark, unit 0 is the mark itself and stays out of the text.
    for (std::size_t i = byteOrderMark ? 1 : 0; i < units; ++i) {
        const char32_t unit = unitAt(2 * i);
        if (IsHighSurrogate(unit) && i + 1 < units && IsLowSurrogate(unitAt(2 * i + 2))) {
            const char32_t low = unitAt(2 * ++i);
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The index moved
            // on to the low half above, so the loop does not meet it again as a lone surrogate.
            AppendUtf8(decoded.text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            // A surrogate without its partner has no UTF-8 form; a replacement keeps the rest
            // readable, and clearing exact records that the original unit is lost.
            AppendUtf8(decoded.text, kReplacement);
            decoded.exact = false;
        } else {
            AppendUtf8(decoded.text, unit);
        }
    }
    if (bytes.size() % 2 != 0) {
        AppendUtf8(decoded.text, kReplacement);
        decoded.exact = false;
    }
    return decoded;
}

// Whether every byte at an even (parity 0) or at an odd offset is NUL, or whether none is.
bool EveryOtherByteIsNul(std::string_view bytes, std::size_t parity, bool nul) {
    for (std::size_t i = parity; i < bytes.size(); i += 2)
        if ((bytes[i] == '\0') != nul)
            return false;
    return true;
}

// The byte order of UTF-16 without a byte-order mark, as DecodeIniBytes tells it.
std::optional<TIniEncoding> UnmarkedUtf16(std::string_view bytes) {
    // Empty input must leave here: both checks below hold for no bytes at all, and an empty file
    // would pass for UTF-16LE.
    if (bytes.empty() || bytes.size() % 2 != 0)
        return std::nullopt;
    // "A=" in little-endian order is 41 00 3D 00: NULs at the odd offsets and none at the even
    // ones.
    if (EveryOtherByteIsNul(bytes, 1, true) && EveryOtherByteIsNul(bytes, 0, false))
        return TIniEncoding::Utf16LE;
    if (EveryOtherByteIsNul(bytes, 0, true) && EveryOtherByteIsNul(bytes, 1, false))
        return TIniEncoding::Utf16BE;
    return std::nullopt;
}

}  // namespace

TIniDecoded DecodeIniBytes(std::string bytes) {
    if (bytes.starts_with("\xFF\xFE"))
        return DecodeUtf16(bytes, TIniEncoding::Utf16LE, true);
    if (bytes.starts_with("\xFE\xFF"))
        return DecodeUtf16(bytes, TIniEncoding::Utf16BE, true);
    if (const auto order = UnmarkedUtf16(bytes))
        return DecodeUtf16(bytes, *order, false);
    // Bytes of no known UTF-16 form are kept as they are, valid UTF-8 or not, so they count as
    // exact.
    return {TIniEncoding::Bytes, std::move(bytes), true};
}

std::optional<std::string> EncodeIniText(std::string_view text, TIniEncoding encoding,
                                         bool byteOrderMark) {
    if (encoding == TIniEncoding::Bytes)
        return std::string(text);
    const bool bigEndian = encoding == TIniEncoding::Utf16BE;
    std::string out;
    // Enough for any text: one to three UTF-8 bytes become two bytes, four become four, and the
    // mark takes two more.
    out.reserve(2 * text.size() + 2);
    if (byteOrderMark)
        AppendUtf16(out, 0xFEFF, bigEndian);
    for (std::size_t at = 0; at < text.size();) {
        const auto c = NextUtf8(text, at);
        // Without a mark the NUL pattern is all that identifies the file. A character above U+00FF
        // has a high byte that is not NUL, and U+0000 has a low byte that is; either would break
        // the pattern.
        if (!c || (!byteOrderMark && (*c == 0 || *c > 0xFF)))
            return std::nullopt;
        if (*c < 0x10000) {
            AppendUtf16(out, *c, bigEndian);
        } else {
            // The reverse of decoding: U+1F600 less 0x10000 is 0xF600, whose upper ten bits give
            // D83D and lower ten DE00.
            AppendUtf16(out, 0xD800 + ((*c - 0x10000) >> 10), bigEndian);
            AppendUtf16(out, 0xDC00 + ((*c - 0x10000) & 0x3FF), bigEndian);
        }
    }
    return out;
}

}  // namespace ortavo
