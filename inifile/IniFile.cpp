#include "IniFile.h"

#include "FileUpdate.h"
#include "IniInteger.h"
#include "IniText.h"

namespace ortavo {

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view fallback) const {
    const auto text = ReadWholeFile(fileName_);
    if (!text)
        return std::string(fallback);
    auto value = FindIniValue(*text, section, key);
    return value ? std::move(*value) : std::string(fallback);
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                                   std::int32_t fallback) const {
    return ParseIniInteger(ReadString(section, key, {})).value_or(fallback);
}

void TIniFile::WriteString(std::string_view section, std::string_view key,
                           std::string_view value) {
    // A line break would let a value write lines of its own into the file.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw EIniFile("Value of " + std::string(key) + " holds a line break or NUL: " + fileName_);
    TFileUpdate update(fileName_);
    update.Replace(WithIniValue(update.Content(), section, key, value));
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

}  // namespace ortavo
