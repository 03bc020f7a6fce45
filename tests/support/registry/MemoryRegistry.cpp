/*
 * Stands in for a registry with keys and values held in memory. Source hands out a factory, and
 * each store it makes works on the same TMemoryRegistry, so a change to the keys is seen by stores
 * made earlier too. A store has at most one key open, and its value calls give nothing until
 * OpenKey has succeeded. The registry counts living stores and open keys, which shows whether its
 * user let go of both.
 */
#include "tests/support/registry/MemoryRegistry.h"

#include "base/SameText.h"
#include "registry/SerialCommKey.h"

#include <memory>
#include <utility>

namespace ortavo::test {

// The closing zero is part of the data and counts in its size: COM3 takes five bytes.
TMemoryValue String(std::string name, std::string text) {
    return {std::move(name), kRegSz, std::move(text) + '\0', false};
}

class TMemoryRegistryStore : public TRegistryStore {
public:
    explicit TMemoryRegistryStore(TMemoryRegistry& registry) : registry_(registry) {
        ++registry_.storesAlive_;
    }
    ~TMemoryRegistryStore() override {
        CloseKey();
        --registry_.storesAlive_;
    }

    bool OpenKey(std::string_view path) override {
        // Closing first keeps the count right when a store goes from key to key; after a failed
        // open no key is left open.
        CloseKey();
        key_ = registry_.Find(path);
        if (key_ != nullptr)
            ++registry_.keysOpen_;
        return key_ != nullptr;
    }
    void CloseKey() override {
        if (key_ != nullptr)
            --registry_.keysOpen_;
        key_ = nullptr;
    }
    std::optional<std::vector<std::string>> ValueNames() override {
        if (key_ == nullptr)
            return std::nullopt;
        std::vector<std::string> names;
        for (const TMemoryValue& value : *key_)
            names.push_back(value.name);
        return names;
    }
    std::optional<TRegistryValueInfo> QueryValue(const std::string& name) override {
        const TMemoryValue* value = Find(name);
        if (value == nullptr)
            return std::nullopt;
        return TRegistryValueInfo{value->type, value->data.size()};
    }
    std::optional<TRegistryValue> FetchValue(const std::string& name, std::size_t room) override {
        const TMemoryValue* value = Find(name);
        // Data of exactly room bytes still fits. A value set to fail here is still listed and can
        // be queried, so only the last step goes wrong.
        if (value == nullptr || value->fetchFails || value->data.size() > room)
            return std::nullopt;
        return TRegistryValue{value->type, value->data};
    }

private:
    const TMemoryValue* Find(const std::string& name) const {
        if (key_ != nullptr)
            for (const TMemoryValue& value : *key_)
                if (SameText(value.name, name))
                    return &value;
        return nullptr;
    }

    TMemoryRegistry& registry_;
    // Points at the registry's own values, not a copy, so a key must not be removed while it is
    // open.
    const std::vector<TMemoryValue>* key_ = nullptr;
};

namespace {

// Lets a path be given with or without a closing backslash; just one is taken off.
std::string_view WithoutTrailingBackslash(std::string_view path) {
    if (path.ends_with('\\'))
        path.remove_suffix(1);
    return path;
}

}  // namespace

void TMemoryRegistry::SetKey(const std::string& path, std::vector<TMemoryValue> values) {
    keys_[std::string(WithoutTrailingBackslash(path))] = std::move(values);
}

void TMemoryRegistry::RemoveKey(const std::string& path) {
    keys_.erase(std::string(WithoutTrailingBackslash(path)));
}

void TMemoryRegistry::SetSerialComm(std::vector<TMemoryValue> values) {
    SetKey(kSerialCommKey, std::move(values));
}

const std::vector<TMemoryValue>* TMemoryRegistry::Find(std::string_view path) const {
    path = WithoutTrailingBackslash(path);
    // Goes through the keys one by one because paths are matched with SameText, not by their exact
    // spelling.
    for (const auto& [keyPath, values] : keys_)
        if (SameText(keyPath, path))
            return &values;
    return nullptr;
}

TRegistrySource TMemoryRegistry::Source() {
    // Holds the registry by pointer, so the registry must outlive the source and every store made
    // from it.
    return [this]() -> std::unique_ptr<TRegistryStore> {
        return std::make_unique<TMemoryRegistryStore>(*this);
    };
}

}  // namespace ortavo::test
