// The COM port devices as SetupAPI lists them: nothing here opens a port.
#include "registry/win32/PortIdentity.h"

#include "base/SameText.h"
#include "base/win32/SystemText.h"

#include <windows.h>

#include <cfgmgr32.h>
#include <setupapi.h>

#include <algorithm>

namespace ortavo {
namespace {

// The Ports (COM & LPT) device class, and the interface that every COM port's driver
// registers, a modem's or a virtual port's too, whatever its class.
constexpr GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
constexpr GUID kComPortInterface = {0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};

// Device trees are a few levels deep; the walk up ends at the root anyway.
constexpr int kMostParents = 8;

// The device tree's root, which every chain would end in and which names no bus.
bool IsTreeRoot(const std::string& id) {
    return SameText(id, "HTREE\\ROOT\\0");
}

class TDeviceList {
public:
    explicit TDeviceList(HDEVINFO list) : list_(list) {}
    TDeviceList(const TDeviceList&) = delete;
    TDeviceList& operator=(const TDeviceList&) = delete;
    ~TDeviceList() {
        if (Valid())
            SetupDiDestroyDeviceInfoList(list_);
    }
    bool Valid() const { return list_ != INVALID_HANDLE_VALUE; }
    HDEVINFO Get() const { return list_; }

private:
    HDEVINFO list_;
};

// The texts of a string (REG_SZ) or string list (REG_MULTI_SZ) property; none when the device
// has no such property.
std::vector<std::string> Texts(HDEVINFO list, SP_DEVINFO_DATA& device, DWORD property) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    SetupDiGetDeviceRegistryPropertyW(list, &device, property, &type, nullptr, 0, &size);
    if (size == 0 || (type != REG_SZ && type != REG_MULTI_SZ))
        return {};
    std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
    if (!SetupDiGetDeviceRegistryPropertyW(list, &device, property, &type,
                                           reinterpret_cast<BYTE*>(data.data()), size, &size))
        return {};
    data.resize(size / sizeof(wchar_t));
    std::vector<std::string> texts;
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t end = std::min(data.find(L'\0', at), data.size());
        if (end > at)
            texts.push_back(Utf8Of(std::wstring_view(data).substr(at, end - at)));
        if (type == REG_SZ)
            break;
        at = end + 1;
    }
    return texts;
}

std::optional<std::string> Text(HDEVINFO list, SP_DEVINFO_DATA& device, DWORD property) {
    std::vector<std::string> texts = Texts(list, device, property);
    if (texts.empty())
        return std::nullopt;
    return texts.front();
}

std::string PortNameOf(HDEVINFO list, SP_DEVINFO_DATA& device) {
    const HKEY key = SetupDiOpenDevRegKey(list, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE)
        return {};
    wchar_t name[256] = {};
    DWORD size = sizeof name - sizeof name[0];
    DWORD type = REG_NONE;
    const LONG read = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_SZ)
        return {};
    return Utf8Of(std::wstring_view(name, wcsnlen(name, size / sizeof name[0])));
}

std::optional<std::string> InstanceId(DEVINST node) {
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (CM_Get_Device_IDW(node, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS)
        return std::nullopt;
    return Utf8Of(id);
}

// The device's own instance id and its parents', up to the tree's root.
std::vector<std::string> InstanceChain(DEVINST node) {
    std::vector<std::string> chain;
    for (int level = 0; level <= kMostParents; ++level) {
        const std::optional<std::string> id = InstanceId(node);
        if (!id || IsTreeRoot(*id))
            break;
        chain.push_back(*id);
        DEVINST parent = 0;
        if (CM_Get_Parent(&parent, node, 0) != CR_SUCCESS)
            break;
        node = parent;
    }
    return chain;
}

void AddDevices(const GUID& guid, DWORD flags, std::vector<TPortDevice>& devices) {
    const TDeviceList list(SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | flags));
    if (!list.Valid())
        return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(list.Get(), index, &device); ++index) {
        TPortDevice port;
        port.portName = PortNameOf(list.Get(), device);
        port.instanceIds = InstanceChain(device.DevInst);
        if (port.portName.empty() || port.instanceIds.empty())
            continue;
        const bool listed = std::any_of(devices.begin(), devices.end(), [&](const TPortDevice& seen) {
            return seen.instanceIds.front() == port.instanceIds.front();
        });
        if (listed)
            continue;
        port.friendlyName = Text(list.Get(), device, SPDRP_FRIENDLYNAME);
        port.hardwareIds = Texts(list.Get(), device, SPDRP_HARDWAREID);
        port.location = Text(list.Get(), device, SPDRP_LOCATION_INFORMATION);
        port.locationPaths = Texts(list.Get(), device, SPDRP_LOCATION_PATHS);
        port.service = Text(list.Get(), device, SPDRP_SERVICE);
        devices.push_back(std::move(port));
    }
}

}  // namespace

std::vector<TPortDevice> PortDevices() {
    std::vector<TPortDevice> devices;
    AddDevices(kPortsClass, 0, devices);
    AddDevices(kComPortInterface, DIGCF_DEVICEINTERFACE, devices);
    return devices;
}

}  // namespace ortavo
