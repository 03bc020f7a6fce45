#pragma once
// The new files that an update writes beside a settings file before it takes the file's name,
// and which of them a killed update left behind. One rule on every system: the system forms of
// the file update only make, list, examine and remove the files.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ortavo {

// A temp file whose process is gone is removed by a later update once it is this old, so that
// an update running in another process is never disturbed, even one whose process number the
// system already gave to another process.
inline constexpr std::chrono::seconds kStaleTempAge{60};

// The names ".NAME.PID.N.tmp" beside the file NAME: hidden, of the file they belong to, of the
// process that made them, and never a name an operator gives a settings file.
class TTempNames {
public:
    explicit TTempNames(std::string_view fileName);

    // The name of temp file number sequence of process processId, without its folder.
    std::string Name(unsigned long processId, unsigned sequence) const;
    // The process that made the temp file entryName, or nothing when entryName is not one of
    // this file's temp files.
    std::optional<unsigned long> Owner(std::string_view entryName) const;

private:
    std::string prefix_;
};

// What the tidying asks of the system about the folder of one settings file.
class ITempFolder {
public:
    virtual ~ITempFolder() = default;
    // The names of the folder's entries; none when it cannot be read.
    virtual std::vector<std::string> Names() = 0;
    virtual bool ProcessRunning(unsigned long processId) = 0;
    // How long ago the regular file name last changed; nothing for anything else.
    virtual std::optional<std::chrono::seconds> RegularFileAge(const std::string& name) = 0;
    virtual void Remove(const std::string& name) = 0;
};

// Removes the temp files of names that no process of this update's kind can still write: made
// by another process that is gone, and unchanged for kStaleTempAge. An update runs this after
// its own rename, so only where new files can be made. Best effort: a temp file that stays is
// harmless, so the system's failures here are no failure of the update.
void RemoveStaleTemps(const TTempNames& names, unsigned long ownProcess, ITempFolder& folder);

// The new bytes go to a temp file that is renamed over the file; only when the folder refuses
// the temp file by its permissions (not for a full disk) and the file itself exists and may be
// written, the file is written in place, as the Windows profile functions always do.
enum class TUpdateWay { Rename, InPlace, Refuse };
TUpdateWay ChooseUpdateWay(bool tempMade, bool refusedByPermissions, bool fileExists);

}  // namespace ortavo
