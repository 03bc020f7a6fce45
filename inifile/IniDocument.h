#pragma once
// An INI file's content in memory, read from its bytes once, read and edited key by key, and
// given back as the bytes to store, in the encoding it came in (IniEncoding.h). What counts
// as a section, a key and a value, and how an edit changes the text: IniText.h.

#include "inifile/IniEncoding.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ortavo {

class TIniDocument {
public:
    // fileName only names the file in failure messages.
    TIniDocument(std::string fileName, std::string bytes);

    // fallback when the section or the key is missing.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    // The value as ParseIniInteger reads it; fallback when it is missing or no integer.
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t fallback) const;

    // As IniSectionNames tells them.
    std::vector<std::string> SectionNames() const;

    // Raises EIniFile, changing nothing, when value holds a line break or a NUL byte, or is
    // longer than a value is read (kMaxIniValueLength): the file could not give it back whole.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);

    // Whether an edit changed the text.
    bool Changed() const { return changed_; }

    // The text in the document's encoding. Raises EIniFile when it cannot be written back
    // exactly: a UTF-16 file that was broken already, a value that is no UTF-8 text, or, in
    // UTF-16 without a byte-order mark, a character that would keep it from reading as UTF-16.
    std::string Bytes() const;

private:
    std::string fileName_;
    TIniEncoding encoding_;
    bool byteOrderMark_;
    bool exact_;
    std::string text_;
    bool changed_ = false;
};

}  // namespace ortavo
