#pragma once
// What a registry reader rests on: the keys and values under the local machine's root, read
// only. On Windows that is the system registry itself; elsewhere a store builds the same view
// from what the system offers (see SysfsRegistryStore.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ortavo {

// The registry's value types that the reader tells apart; every other type is "not text".
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;

struct TRegistryValueInfo {
    std::uint32_t type = kRegNone;
    std::size_t size = 0;  // bytes of data, a string's terminating zero included
};

struct TRegistryValue {
    std::uint32_t type = kRegNone;
    std::string data;  // the raw bytes, a string's terminating zero included
};

class TRegistryStore {
public:
    virtual ~TRegistryStore() = default;

    // Opens the key at path (backslash-separated, any letter case) under the local machine's
    // root for reading; never creates it. An open key is closed first. False when the key
    // does not exist or reading it is refused.
    virtual bool OpenKey(std::string_view path) = 0;
    // Nothing when no key is open.
    virtual void CloseKey() = 0;

    // The open key's value names in the store's enumeration order; nullopt when the key
    // cannot be asked for them.
    virtual std::optional<std::vector<std::string>> ValueNames() = 0;
    // The type and data size of a value of the open key; nullopt when it cannot be asked.
    virtual std::optional<TRegistryValueInfo> QueryValue(const std::string& name) = 0;
    // The type and data of a value of the open key, when its data fits into room bytes;
    // nullopt when it cannot be fetched or does not fit.
    virtual std::optional<TRegistryValue> FetchValue(const std::string& name, std::size_t room) = 0;

    // A store that builds a key from several sources opens it with what it could read: this
    // names the source that the last OpenKey could not read, and why; empty when it read all.
    virtual std::string UnreadSource() const { return {}; }
};

}  // namespace ortavo
