#pragma once
// The registry reader: opens one key read-only under the local machine's root, lists its
// value names and reads values as strings, over a TRegistryStore.

#include "registry/RegistryStore.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ortavo {

class TRegistry {
public:
    explicit TRegistry(std::unique_ptr<TRegistryStore> store);
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;
    // Closes the key if one is still open.
    ~TRegistry();

    // Whether the key was opened; a key that cannot be opened is no error.
    bool OpenKeyReadOnly(std::string_view path);
    // The open key's value names in enumeration order; empty when the key cannot be asked.
    std::vector<std::string> GetValueNames();
    // The value's text up to its first zero byte. Empty, without an error, when the value
    // cannot be asked for or has no data. Raises ERegistryException "Failed to get data for
    // 'NAME'" when the data cannot be fetched, "Invalid data type for 'NAME'" when it is
    // neither a string nor an expandable string (which is taken unexpanded).
    std::string ReadString(const std::string& name);
    // Nothing when no key is open.
    void CloseKey();

private:
    std::unique_ptr<TRegistryStore> store_;
};

}  // namespace ortavo
