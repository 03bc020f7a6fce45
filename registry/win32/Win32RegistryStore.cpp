/*
 * Reads registry values through a single key handle that OpenKey sets, the three reading methods
 * share and CloseKey clears. OpenKey has to succeed first: with no key open, the readers return
 * nullopt without calling the API. ValueNames lists what the key holds, QueryValue tells a value's
 * type and size in bytes, and that size can serve as the room for FetchValue.
 */
#include "registry/win32/Win32RegistryStore.h"

#include "registry/SystemRegistry.h"

#include <string>

namespace ortavo {

TWin32RegistryStore::~TWin32RegistryStore() {
    CloseKey();
}

bool TWin32RegistryStore::OpenKey(std::string_view path) {
    // Closing first means that a failed open leaves no key at all, not the previous one, and that
    // reopening leaks no handle.
    CloseKey();
    // A string_view need not end in a null, which the API expects of the path.
    const std::string subKey(path);
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    key_ = opened;
    return true;
}

void TWin32RegistryStore::CloseKey() {
    if (key_ != nullptr) {
        RegCloseKey(key_);
        key_ = nullptr;
    }
}

std::optional<std::vector<std::string>> TWin32RegistryStore::ValueNames() {
    DWORD count = 0;
    DWORD longestName = 0;
    if (key_ == nullptr ||
        RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                         &longestName, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return std::nullopt;
    std::vector<std::string> names;
    // The longest length is reported without the closing null, hence one more.
    std::string name(longestName + 1, '\0');
    for (DWORD index = 0; index < count; ++index) {
        // The call overwrites this with the name's length, so it is set anew on each pass;
        // otherwise a short name would shrink the room for the next one.
        DWORD length = longestName + 1;
        if (RegEnumValueA(key_, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.emplace_back(name.data(), length);
    }
    return names;
}

std::optional<TRegistryValueInfo> TWin32RegistryStore::QueryValue(const std::string& name) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (key_ == nullptr ||
        RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return TRegistryValueInfo{type, size};
}

std::optional<TRegistryValue> TWin32RegistryStore::FetchValue(const std::string& name,
                                                              std::size_t room) {
    DWORD type = REG_NONE;
    std::string data(room, '\0');
    DWORD size = static_cast<DWORD>(room);
    // A value larger than room makes the call fail, so the result is nullopt, never a truncated
    // value.
    if (key_ == nullptr ||
        RegQueryValueExA(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size) != ERROR_SUCCESS)
        return std::nullopt;
    // Keeps just the bytes delivered: with a room of 10, a 4-byte value leaves 4.
    data.resize(size);
    return TRegistryValue{type, std::move(data)};
}

std::unique_ptr<TRegistryStore> OpenSystemRegistry() {
    return std::make_unique<TWin32RegistryStore>();
}

}  // namespace ortavo
