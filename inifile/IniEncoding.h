#pragma once
// The encodings a settings file may come in. The INI text itself is handled as 8-bit bytes;
// a file saved as UTF-16 (with its byte-order mark, as Windows editors save "Unicode") is
// turned into UTF-8 for reading and editing and written back as UTF-16 in its own byte
// order, so that a store never mixes 8-bit lines into it.

#include <optional>
#include <string>
#include <string_view>

namespace ortavo {

enum class TIniEncoding { Bytes, Utf16LE, Utf16BE };

struct TIniDecoded {
    TIniEncoding encoding = TIniEncoding::Bytes;
    std::string text;   // without the UTF-16 byte-order mark
    bool exact = true;  // false: broken UTF-16, shown with U+FFFD, cannot be written back
};

// Bytes without a UTF-16 byte-order mark (a UTF-8 one included) are taken as they are.
TIniDecoded DecodeIniBytes(std::string bytes);

// text as the bytes of a file in encoding, byte-order mark included; nothing when text is not
// UTF-8 and so cannot become UTF-16.
std::optional<std::string> EncodeIniText(std::string_view text, TIniEncoding encoding);

}  // namespace ortavo
