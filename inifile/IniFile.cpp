/*
 * Joins the file access to the in-memory document. A read loads the whole file and parses nothing
 * until asked; an update reads, edits and replaces within one TFileUpdate. The key-by-key methods
 * run one such read or update per call, so several related edits are better made in a single
 * UpdateIniFile.
 */
#include "inifile/IniFile.h"

#include "inifile/FileUpdate.h"

namespace ortavo {

TIniFileRead ReadIniFile(const std::string& path, const TLockWait& wait) {
    TFileRead read = ReadWholeFile(path, wait);
    return {read.Status, TIniDocument(path, std::move(read.Bytes))};
}

void UpdateIniFile(const std::string& path, const std::function<void(TIniDocument&)>& edit,
                   const TLockWait& wait) {
    // Lives to the end of the function, so on Linux the file's lock covers the edit as well, and a
    // slow edit keeps other updaters waiting.
    TFileUpdate update(path, wait);
    TIniDocument document(path, update.TakeContent());
    edit(document);
    if (document.Changed())
        update.Replace(document.Bytes());
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view fallback) const {
    // The read's status is dropped here: a locked file and a missing one both give fallback.
    return ReadIniFile(fileName_).Document.ReadString(section, key, fallback);
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                                   std::int32_t fallback) const {
    return ReadIniFile(fileName_).Document.ReadInteger(section, key, fallback);
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    UpdateIniFile(fileName_, [&](TIniDocument& ini) { ini.WriteString(section, key, value); });
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    UpdateIniFile(fileName_, [&](TIniDocument& ini) { ini.WriteInteger(section, key, value); });
}

}  // namespace ortavo
