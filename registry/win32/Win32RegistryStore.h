/*
 * Declares the Windows implementation of TRegistryStore, which holds at most one open key at a
 * time and reads from that key.
 */
#pragma once
// The system registry under HKEY_LOCAL_MACHINE, read with KEY_READ and never written.

#include "registry/RegistryStore.h"

#include <windows.h>

namespace ortavo {

class TWin32RegistryStore : public TRegistryStore {
public:
    TWin32RegistryStore() = default;
    // Two copies would share one handle, and both destructors would close it.
    TWin32RegistryStore(const TWin32RegistryStore&) = delete;
    TWin32RegistryStore& operator=(const TWin32RegistryStore&) = delete;
    ~TWin32RegistryStore() override;

    bool OpenKey(std::string_view path) override;
    void CloseKey() override;
    std::optional<std::vector<std::string>> ValueNames() override;
    std::optional<TRegistryValueInfo> QueryValue(const std::string& name) override;
    std::optional<TRegistryValue> FetchValue(const std::string& name, std::size_t room) override;

private:
    // Null while no key is open.
    HKEY key_ = nullptr;
};

}  // namespace ortavo
