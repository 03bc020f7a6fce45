#pragma once
// An INI file on disk, read and written key by key.
//
// Every read reads the file afresh and every write goes to the file at once, as one
// crash-safe replacement (see TFileUpdate), so the file on disk is complete whenever a call
// returns and a later write never loses an earlier one. What counts as a section, a key and
// a value, and how a write changes the text: IniText.h.

#include "EIniFile.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ortavo {

class TIniFile {
public:
    explicit TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

    const std::string& FileName() const { return fileName_; }

    // fallback when the file, the section or the key is missing, or the file cannot be read.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    // The value as ParseIniInteger reads it; fallback when it is missing or no integer.
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t fallback) const;

    // Raises EIniFile when the file cannot be written (the file then is as it was) or when
    // value holds a line break or a NUL byte, which the file could not give back.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);

private:
    std::string fileName_;
};

}  // namespace ortavo
