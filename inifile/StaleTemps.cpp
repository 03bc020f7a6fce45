#include "inifile/StaleTemps.h"

#include <charconv>

namespace ortavo {
namespace {

// Keeps a temp name inside the file systems' name limit (255) for long settings file names.
constexpr std::size_t kMaxNameInTemp = 200;
constexpr std::string_view kTempEnd = ".tmp";

}  // namespace

// Appended piece by piece: GCC's optimiser warns of overlapping copies in a chain of string
// concatenations here (-Wrestrict, a false alarm), and warnings stop the build.
TTempNames::TTempNames(std::string_view fileName) {
    prefix_.append(".").append(fileName.substr(0, kMaxNameInTemp)).append(".");
}

std::string TTempNames::Name(unsigned long processId, unsigned sequence) const {
    std::string name = prefix_;
    name.append(std::to_string(processId)).append(".").append(std::to_string(sequence));
    return name.append(kTempEnd);
}

std::optional<unsigned long> TTempNames::Owner(std::string_view entryName) const {
    if (!entryName.starts_with(prefix_) || !entryName.ends_with(kTempEnd))
        return std::nullopt;
    const std::string_view rest =
        entryName.substr(prefix_.size(), entryName.size() - prefix_.size() - kTempEnd.size());
    unsigned long processId = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), processId);
    if (error != std::errc() || end == rest.data() || end == rest.data() + rest.size() ||
        *end != '.' || processId == 0)
        return std::nullopt;
    unsigned sequence = 0;
    const char* last = rest.data() + rest.size();
    const auto [seqEnd, seqError] = std::from_chars(end + 1, last, sequence);
    if (seqError != std::errc() || seqEnd == end + 1 || seqEnd != last)
        return std::nullopt;
    return processId;
}

void RemoveStaleTemps(const TTempNames& names, unsigned long ownProcess, ITempFolder& folder) {
    for (const std::string& name : folder.Names()) {
        const std::optional<unsigned long> owner = names.Owner(name);
        if (!owner || *owner == ownProcess || folder.ProcessRunning(*owner))
            continue;
        const std::optional<std::chrono::seconds> age = folder.RegularFileAge(name);
        if (age && *age > kStaleTempAge)
            folder.Remove(name);
    }
}

TUpdateWay ChooseUpdateWay(bool tempMade, bool refusedByPermissions, bool fileExists) {
    if (tempMade)
        return TUpdateWay::Rename;
    return refusedByPermissions && fileExists ? TUpdateWay::InPlace : TUpdateWay::Refuse;
}

}  // namespace ortavo
