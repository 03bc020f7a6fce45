#include "registry/posix/SysfsRegistryStore.h"

#include "base/SameText.h"
#include "registry/SerialCommKey.h"
#include "registry/posix/SysfsSerialPorts.h"
#include "registry/SystemRegistry.h"
#include "registry/posix/VirtualPorts.h"

#include <system_error>
#include <utility>

namespace ortavo {
namespace {

bool IsSerialCommKey(std::string_view path) {
    std::string_view key = kSerialCommKey;
    if (!path.ends_with('\\'))
        key.remove_suffix(1);
    return SameText(path, key);
}

}  // namespace

TSysfsRegistryStore::TSysfsRegistryStore(TSystemRoots roots, std::filesystem::path virtualPorts)
    : roots_(std::move(roots)), virtualPorts_(std::move(virtualPorts)) {}

bool TSysfsRegistryStore::OpenKey(std::string_view path) {
    CloseKey();
    unread_.clear();
    if (!IsSerialCommKey(path))
        return false;
    std::error_code error;
    open_ = ListSysfsSerialPorts(roots_, &error);
    if (!open_) {
        unread_ = (roots_.sys / "class" / "tty").string() + ": " + error.message();
        open_.emplace();
    }
    if (!virtualPorts_.empty()) {
        for (TPortEntry& entry : ListVirtualPorts(virtualPorts_, roots_.dev))
            open_->push_back(std::move(entry));
    }
    return true;
}

void TSysfsRegistryStore::CloseKey() {
    open_.reset();
}

std::optional<std::vector<std::string>> TSysfsRegistryStore::ValueNames() {
    if (!open_)
        return std::nullopt;
    std::vector<std::string> names;
    for (const TPortEntry& entry : *open_)
        names.push_back(entry.name);
    return names;
}

const TPortEntry* TSysfsRegistryStore::Find(const std::string& name) const {
    if (!open_)
        return nullptr;
    for (const TPortEntry& entry : *open_)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

std::optional<TRegistryValueInfo> TSysfsRegistryStore::QueryValue(const std::string& name) {
    const TPortEntry* entry = Find(name);
    if (entry == nullptr)
        return std::nullopt;
    return TRegistryValueInfo{kRegSz, entry->port.size() + 1};
}

std::optional<TRegistryValue> TSysfsRegistryStore::FetchValue(const std::string& name,
                                                              std::size_t room) {
    const TPortEntry* entry = Find(name);
    if (entry == nullptr || entry->port.size() + 1 > room)
        return std::nullopt;
    return TRegistryValue{kRegSz, entry->port + '\0'};
}

std::unique_ptr<TRegistryStore> OpenSystemRegistry() {
    return std::make_unique<TSysfsRegistryStore>(TSystemRoots{}, VirtualPortsFolder());
}

}  // namespace ortavo
