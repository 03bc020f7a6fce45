/*
 * Reads string values through a store that it owns, with the open key kept as the store's state. A
 * key is opened first, then listed and read.
 */
#include "registry/Registry.h"

#include "registry/ERegistryException.h"

#include <utility>

namespace ortavo {

TRegistry::TRegistry(std::unique_ptr<TRegistryStore> store) : store_(std::move(store)) {}

TRegistry::~TRegistry() {
    CloseKey();
}

bool TRegistry::OpenKeyReadOnly(std::string_view path) {
    return store_->OpenKey(path);
}

std::vector<std::string> TRegistry::GetValueNames() {
    std::optional<std::vector<std::string>> names = store_->ValueNames();
    return names ? std::move(*names) : std::vector<std::string>{};
}

std::string TRegistry::ReadString(const std::string& name) {
    const std::optional<TRegistryValueInfo> info = store_->QueryValue(name);
    if (!info || info->size == 0)
        return {};
    // The queried size is the room offered, so data that has grown since then does not fit and
    // raises.
    const std::optional<TRegistryValue> value = store_->FetchValue(name, info->size);
    if (!value)
        throw ERegistryException("Failed to get data for '" + name + "'");
    if (value->type != kRegSz && value->type != kRegExpandSz)
        throw ERegistryException("Invalid data type for '" + name + "'");
    // Without a zero byte, find gives npos and the whole data is returned.
    return value->data.substr(0, value->data.find('\0'));
}

void TRegistry::CloseKey() {
    store_->CloseKey();
}

}  // namespace ortavo
