#pragma once
// The encodings a settings file may come in. The INI text itself is handled as 8-bit bytes;
// a file saved as UTF-16 (with its byte-order mark, as Windows editors save "Unicode", or
// without one, as scripts often write it) is turned into UTF-8 for reading and editing and
// written back as UTF-16 in its own byte order, with a mark only when it had one, so that a
// store never mixes 8-bit lines into it.

#include <optional>
#include <string>
#include <string_view>

namespace ortavo {

enum class TIniEncoding { Bytes, Utf16LE, Utf16BE };

struct TIniDecoded {
    TIniEncoding encoding = TIniEncoding::Bytes;
    std::string text;            // without the UTF-16 byte-order mark
    bool exact = true;           // false: broken UTF-16, shown with U+FFFD, cannot be written back
    bool byteOrderMark = false;  // UTF-16 that began with its byte-order mark
};

// Bytes that begin with a UTF-16 byte-order mark are UTF-16 in its order. Without a mark,
// bytes of even length in which every other byte is NUL, and no other byte, are UTF-16 too,
// in the order that puts the NULs high: an INI text of letters, digits and punctuation
// comes out so, while 8-bit text holds no NUL at all. Anything else (a UTF-8 mark included)
// is taken as it is.
TIniDecoded DecodeIniBytes(std::string bytes);

// text as the bytes of a file in encoding, with the byte-order mark when byteOrderMark says
// so; nothing when text is not UTF-8 and so cannot become UTF-16, or, without a mark, when it
// holds a character beyond U+00FF (or NUL), which would keep the file from being read as
// UTF-16 again.
std::optional<std::string> EncodeIniText(std::string_view text, TIniEncoding encoding,
                                         bool byteOrderMark = true);

}  // namespace ortavo
