/*
 * Tells whether two slots reach one device and whether a port is there, from DOS device names and
 * a registry key alone. DosNameOf comes first, as both lookups work on the bare name.
 * CheckDistinctDevices reduces each port to a text key and compares the keys, while PortIsThere
 * accepts a hit in either lookup. Nothing is kept between calls, so an answer holds only for the
 * moment of the call.
 */
#include "tools/query/win32/SlotDevice.h"

#include "base/SameText.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace ortavo::query {
namespace {

// The device object that the DOS name leads to ("\Device\Serial2"), asked of the object
// manager: nothing is opened, so no modem line moves.
std::optional<std::string> DeviceObjectOf(const std::string& dosName) {
    // A name that still has a slash after DosNameOf, such as "\\?\COM7", gets no object here, so
    // KeyOf falls back on its text.
    if (dosName.empty() || dosName.find_first_of("\\/") != std::string::npos)
        return std::nullopt;
    char target[1024];
    const DWORD got = QueryDosDeviceA(dosName.c_str(), target, sizeof target);
    if (got == 0)
        return std::nullopt;
    // The first of the list of targets that it gives, ended by two zeros.
    return std::string(target);
}

bool ListedInSerialComm(const std::string& dosName, const TSerialCommKey& serialComm) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(serialComm.root, serialComm.Path().c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return false;
    bool listed = false;
    for (DWORD index = 0; !listed; ++index) {
        char name[512];
        DWORD nameSize = sizeof name;
        BYTE data[512];
        // One byte stays free for the zero set below, as registry strings may come without one: at
        // most 511 bytes arrive, and data[511] can still be written.
        DWORD dataSize = sizeof data - 1;
        DWORD type = 0;
        const LONG result =
            RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data, &dataSize);
        // An entry too long for the buffers is passed over and the next index tried; any other
        // error, the end of the list included, ends the loop.
        if (result == ERROR_MORE_DATA)
            continue;
        if (result != ERROR_SUCCESS)
            break;
        if (type != REG_SZ)
            continue;
        data[dataSize] = 0;
        const std::string port(reinterpret_cast<const char*>(data));
        listed = SameText(port.c_str(), dosName);
    }
    RegCloseKey(key);
    return listed;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// A device object names the device; a port that has none is told by its name.
std::string KeyOf(const std::string& port) {
    const std::string dosName = DosNameOf(port);
    // The "object " and "name " prefixes keep a device path from ever equalling a plain port name.
    if (const auto object = DeviceObjectOf(dosName))
        return "object " + *object;
    return "name " + Upper(dosName);
}

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

}  // namespace

std::string DosNameOf(const std::string& port) {
    return port.starts_with("\\\\.\\") ? port.substr(4) : port;
}

bool PortIsThere(const std::string& port, const TSerialCommKey& serialComm) {
    const std::string dosName = DosNameOf(port);
    return ListedInSerialComm(dosName, serialComm) || DeviceObjectOf(dosName).has_value();
}

void CheckDistinctDevices(const std::vector<TSlot>& slots) {
    std::vector<std::string> keys;
    for (const TSlot& slot : slots)
        keys.push_back(KeyOf(slot.Settings.Port));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Pairs go by the earlier slot: with keys A, B, B, A the first and fourth slots are named,
        // not the second and third.
        for (std::size_t j = i + 1; j < keys.size(); ++j) {
            if (keys[i] == keys[j])
                throw EUsage("the slots " + Quoted(slots[i].Name) + " and " +
                             Quoted(slots[j].Name) + " name the same device (" +
                             DosNameOf(slots[j].Settings.Port) + ")");
        }
    }
}

}  // namespace ortavo::query
