/*
 * Holds an INI file's text in memory between decoding and encoding. The constructor decodes the
 * bytes once; reads and edits then work on that text through the IniText functions, which search
 * it afresh on each call. Edits note whether the text changed, so that a caller can skip storing,
 * and Bytes encodes the result or raises.
 */
#include "inifile/IniDocument.h"

#include "inifile/EIniFile.h"
#include "inifile/IniInteger.h"
#include "inifile/IniText.h"

namespace ortavo {

TIniDocument::TIniDocument(std::string fileName, std::string bytes)
    : fileName_(std::move(fileName)) {
    TIniDecoded decoded = DecodeIniBytes(std::move(bytes));
    encoding_ = decoded.encoding;
    byteOrderMark_ = decoded.byteOrderMark;
    exact_ = decoded.exact;
    text_ = std::move(decoded.text);
}

std::string TIniDocument::ReadString(std::string_view section, std::string_view key,
                                     std::string_view fallback) const {
    auto value = FindIniValue(text_, section, key);
    return value ? std::move(*value) : std::string(fallback);
}

std::vector<std::string> TIniDocument::SectionNames() const {
    return IniSectionNames(text_);
}

std::int32_t TIniDocument::ReadInteger(std::string_view section, std::string_view key,
                                       std::int32_t fallback) const {
    // A missing key reads as empty text, which is no integer, so missing and malformed values
    // ("12ab") both end in fallback.
    return ParseIniInteger(ReadString(section, key, {})).value_or(fallback);
}

void TIniDocument::WriteString(std::string_view section, std::string_view key,
                               std::string_view value) {
    // A line break would let a value write lines of its own into the file.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw EIniFile("Value of " + std::string(key) + " holds a line break or NUL: " + fileName_);
    // Read back cut, a value would say something else: a port name might name another device.
    if (value.size() > kMaxIniValueLength)
        throw EIniFile("Value of " + std::string(key) + " is longer than " +
                       std::to_string(kMaxIniValueLength) + " characters: " + fileName_);
    // The flag is not cleared again: setting a value and then setting it back still counts as a
    // change.
    if (SetIniValue(text_, section, key, value))
        changed_ = true;
}

void TIniDocument::WriteInteger(std::string_view section, std::string_view key,
                                std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

std::string TIniDocument::Bytes() const {
    // The text holds U+FFFD where the broken units stood, and encoding it would store those over
    // the file's own bytes.
    if (!exact_)
        throw EIniFile("Broken UTF-16 text, not rewritten: " + fileName_);
    auto bytes = EncodeIniText(text_, encoding_, byteOrderMark_);
    if (!bytes)
        throw EIniFile("A value cannot be written into the UTF-16 file " + fileName_);
    return std::move(*bytes);
}

}  // namespace ortavo
