#pragma once
// A registry held in memory, for the listing rules that no sysfs tree can produce: values of
// other types, values whose data cannot be fetched, names the sysfs view never makes.

#include "registry/RegistryStore.h"
#include "registry/SystemRegistry.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ortavo::test {

struct TMemoryValue {
    std::string name;
    std::uint32_t type = kRegSz;
    std::string data;         // raw bytes; String() adds the terminating zero
    bool fetchFails = false;  // the size can be asked for, the data cannot be fetched
};

// A string value as the registry keeps it, terminating zero included.
TMemoryValue String(std::string name, std::string text);

class TMemoryRegistry {
public:
    // path without its trailing backslash; any letter case opens it.
    void SetKey(const std::string& path, std::vector<TMemoryValue> values);
    void RemoveKey(const std::string& path);
    // The serial ports key.
    void SetSerialComm(std::vector<TMemoryValue> values);

    // Each call makes a store reading this registry; the registry must outlive them.
    TRegistrySource Source();

    // For checking that users release what they make.
    int StoresAlive() const { return storesAlive_; }
    int KeysOpen() const { return keysOpen_; }

private:
    friend class TMemoryRegistryStore;
    const std::vector<TMemoryValue>* Find(std::string_view path) const;

    std::map<std::string, std::vector<TMemoryValue>> keys_;
    int storesAlive_ = 0;
    int keysOpen_ = 0;
};

}  // namespace ortavo::test
