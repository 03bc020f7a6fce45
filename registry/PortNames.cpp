#include "registry/PortNames.h"

#include "registry/SerialCommKey.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace ortavo {
namespace {

// The room the listing gives a value's name (terminating zero not counted) and its data.
constexpr std::size_t kNameRoom = 255;
constexpr std::size_t kDataRoom = 256;

// To small letters rather than capitals, so that _ and the like sort before letters, as a
// locale's word order has them.
unsigned char FoldAtoZ(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string Trimmed(const std::string& text) {
    const auto first = std::find_if_not(text.begin(), text.end(), IsBlankOrControl);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlankOrControl).base();
    return first < last ? std::string(first, last) : std::string();
}

// The key without its trailing backslash, as the dialog names it.
std::string_view SerialCommKeyPath() {
    std::string_view path = kSerialCommKey;
    path.remove_suffix(1);
    return path;
}

}  // namespace

bool PortNameLess(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return FoldAtoZ(x) < FoldAtoZ(y); });
}

std::vector<std::string> SortedPortNames(TRegistryStore& store) {
    std::vector<std::string> names;
    if (!store.OpenKey(SerialCommKeyPath()))
        return names;
    const std::optional<std::vector<std::string>> valueNames = store.ValueNames();
    for (const std::string& valueName : valueNames.value_or(std::vector<std::string>{})) {
        if (valueName.size() > kNameRoom)
            break;
        const std::optional<TRegistryValue> value = store.FetchValue(valueName, kDataRoom);
        if (!value)
            break;
        names.push_back(Trimmed(value->data));
    }
    store.CloseKey();
    // Stable, so names that differ only in letter case keep the registry's order.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return PortNameLess(a, b); });
    return names;
}

}  // namespace ortavo
