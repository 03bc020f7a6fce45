#pragma once
// The registry's serial ports key on Linux, built from sysfs when the key is opened: the
// present serial devices first (SysfsSerialPorts.h), then the virtual ports (VirtualPorts.h).
// Every value is a string. No other key exists. The virtual ports do not depend on sysfs:
// where it cannot be read, the key holds them alone and UnreadSource says so.

#include "registry/posix/PortEntry.h"
#include "registry/RegistryStore.h"
#include "base/posix/SystemRoots.h"

#include <filesystem>

namespace ortavo {

class TSysfsRegistryStore : public TRegistryStore {
public:
    // A real host has TSystemRoots{} and VirtualPortsFolder(); an empty virtualPorts folder
    // lists no virtual ports.
    TSysfsRegistryStore(TSystemRoots roots, std::filesystem::path virtualPorts);

    // The serial ports key opens, with or without its trailing backslash.
    bool OpenKey(std::string_view path) override;
    void CloseKey() override;
    std::optional<std::vector<std::string>> ValueNames() override;
    std::optional<TRegistryValueInfo> QueryValue(const std::string& name) override;
    std::optional<TRegistryValue> FetchValue(const std::string& name, std::size_t room) override;
    // "/sys/class/tty: No such file or directory" when the system's serial devices could not
    // be listed.
    std::string UnreadSource() const override { return unread_; }

private:
    const TPortEntry* Find(const std::string& name) const;

    TSystemRoots roots_;
    std::filesystem::path virtualPorts_;
    std::optional<std::vector<TPortEntry>> open_;  // the open key's values
    std::string unread_;
};

}  // namespace ortavo
