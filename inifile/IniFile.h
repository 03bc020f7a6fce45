#pragma once
// An INI file on disk: read once into a TIniDocument, or updated as one crash-safe
// replacement (see TFileUpdate) after any number of edits in memory. TIniFile reads and
// writes it key by key on top of these, each call on its own.

#include "inifile/EIniFile.h"
#include "inifile/FileRead.h"
#include "inifile/IniDocument.h"
#include "inifile/LockWait.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ortavo {

// The file at path as it is now, and how its read ended (ReadWholeFile): a file that was not
// read, for whatever reason, gives an empty document.
struct TIniFileRead {
    TFileReadStatus Status;
    TIniDocument Document;
};
TIniFileRead ReadIniFile(const std::string& path, const TLockWait& wait = {});

// Reads the file at path, lets edit change it in memory and replaces the file once with the
// result, or not at all when the text came out unchanged. Raises EIniFile, from edit or when
// the file cannot be written (EIniWaitGivenUp when the wait's hook gave the wait for its lock
// up); nothing is written then.
void UpdateIniFile(const std::string& path, const std::function<void(TIniDocument&)>& edit,
                   const TLockWait& wait = {});

class TIniFile {
public:
    explicit TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

    const std::string& FileName() const { return fileName_; }

    // As TIniDocument's, each on the file as it is now (ReadIniFile, UpdateIniFile); a file
    // that cannot be read gives fallback.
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
