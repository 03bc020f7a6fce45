#include "tools/query/posix/SlotDevice.h"

#include "link/posix/PortName.h"

#include <optional>
#include <string>
#include <sys/stat.h>
#include <tuple>

namespace ortavo::query {
namespace {

// stat follows the links (a by-id name, a virtual port's link) to what they lead to and opens
// nothing. A port that is not there is told by its path alone.
struct TDeviceKey {
    std::string Path;
    std::optional<std::tuple<bool, dev_t, ino_t>> Object;  // (character device, rdev or dev, ino)

    bool Same(const TDeviceKey& other) const {
        return Object && other.Object ? *Object == *other.Object : Path == other.Path;
    }
};

TDeviceKey KeyOf(const std::string& port, const TSystemRoots& roots,
                 const std::vector<std::filesystem::path>& folders) {
    TDeviceKey key{DevicePathOf(port, roots.dev, folders), std::nullopt};
    struct stat st {};
    if (!key.Path.empty() && ::stat(key.Path.c_str(), &st) == 0) {
        if (S_ISCHR(st.st_mode))
            key.Object = std::make_tuple(true, st.st_rdev, ino_t{0});
        else
            key.Object = std::make_tuple(false, st.st_dev, st.st_ino);
    }
    return key;
}

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

}  // namespace

bool PortIsThere(const std::string& port, const TSystemRoots& roots,
                 const std::vector<std::filesystem::path>& virtualPortsFolders) {
    const std::string path = DevicePathOf(port, roots.dev, virtualPortsFolders);
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

void CheckDistinctDevices(const std::vector<TSlot>& slots, const TSystemRoots& roots,
                          const std::vector<std::filesystem::path>& virtualPortsFolders) {
    std::vector<TDeviceKey> keys;
    for (const TSlot& slot : slots)
        keys.push_back(KeyOf(slot.Settings.Port, roots, virtualPortsFolders));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // A name without a device (one with a "/" that is no path) is the opening's to refuse.
        if (keys[i].Path.empty())
            continue;
        for (std::size_t j = i + 1; j < keys.size(); ++j) {
            if (!keys[j].Path.empty() && keys[i].Same(keys[j]))
                throw EUsage("the slots " + Quoted(slots[i].Name) + " and " +
                             Quoted(slots[j].Name) + " name the same device (" + keys[j].Path +
                             ")");
        }
    }
}

}  // namespace ortavo::query
