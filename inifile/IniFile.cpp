#include "IniFile.h"

#include "FileUpdate.h"

namespace ortavo {

TIniDocument ReadIniFile(const std::string& path) {
    auto bytes = ReadWholeFile(path);
    return TIniDocument(path, bytes ? std::move(*bytes) : std::string());
}

void UpdateIniFile(const std::string& path, const std::function<void(TIniDocument&)>& edit) {
    TFileUpdate update(path);
    TIniDocument document(path, update.TakeContent());
    edit(document);
    if (document.Changed())
        update.Replace(document.Bytes());
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view fallback) const {
    return ReadIniFile(fileName_).ReadString(section, key, fallback);
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                                   std::int32_t fallback) const {
    return ReadIniFile(fileName_).ReadInteger(section, key, fallback);
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    UpdateIniFile(fileName_, [&](TIniDocument& ini) { ini.WriteString(section, key, value); });
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    UpdateIniFile(fileName_, [&](TIniDocument& ini) { ini.WriteInteger(section, key, value); });
}

}  // namespace ortavo
