#pragma once
// An INI file on disk: read once into a TIniDocument, or updated as one crash-safe
// replacement (see TFileUpdate) after any number of edits in memory. TIniFile reads and
// writes it key by key on top of these, each call on its own.

#include "EIniFile.h"
#include "IniDocument.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ortavo {

// The file at path as it is now; a missing or unreadable file reads as empty.
TIniDocument ReadIniFile(const std::string& path);

// Reads the file at path, lets edit change it in memory and replaces the file once with the
// result, or not at all when the text came out unchanged. Raises EIniFile, from edit or when
// the file cannot be written; nothing is written then.
void UpdateIniFile(const std::string& path, const std::function<void(TIniDocument&)>& edit);

class TIniFile {
public:
    explicit TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

    const std::string& FileName() const { return fileName_; }

    // As TIniDocument's, each on the file as it is now (ReadIniFile, UpdateIniFile).
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t fallback) const;
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);

private:
    std::string fileName_;
};

}  // namespace ortavo
