// Which device a COM port is, from what SetupAPI holds of it: the ids of devices as Windows
// enumerates them (recorded from real adapters), and a device of the test's own in the Ports
// class, found by its port name and removed again.

#include "registry/win32/PortIdentity.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <setupapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ortavo {
namespace {

// The chain starts with the device itself and goes up through its parents. Fields that are not
// passed keep their defaults, so each case states only what it depends on.
TPortDevice Device(std::vector<std::string> chain, std::vector<std::string> hardwareIds = {}) {
    TPortDevice device;
    device.portName = "COM7";
    device.instanceIds = std::move(chain);
    device.hardwareIds = std::move(hardwareIds);
    return device;
}

TEST(Win32PortIdentity, KindAndUsbIdsFromTheInstanceIds) {
    // An empty usb means that the port is not a USB one at all, whereas a TUsbIds with empty
    // members means a USB port whose ids could not be read.
    struct Case {
        const char* what;
        TPortDevice device;
        TPortKind kind;
        std::optional<TUsbIds> usb;
    };
    // The ids come out in lower case: VID_067B gives "067b". An instance part such as
    // 5&2C5B7AE3&0&2 is no serial number, while 8543931323035171E0F1 is. MI_02 gives interface 2,
    // and the serial is then taken from the parent, 5678ABCD. For FTDI the serial also comes from
    // the USB parent, because A50285BIA on the bus carries an extra letter. A bad vendor or
    // product id is dropped without losing the serial: VID_04G3 and PID_60011 are refused, X1 is
    // kept.
    const Case cases[] = {
        {"CDC-ACM device with a serial number",
         Device({"USB\\VID_2341&PID_0043\\8543931323035171E0F1", "USB\\ROOT_HUB30\\4&1F2E3D4C&0&0"}),
         TPortKind::Usb, TUsbIds{"2341", "0043", "8543931323035171E0F1", std::nullopt}},
        {"adapter without one: Windows made the instance up",
         Device({"USB\\VID_067B&PID_2303\\5&2C5B7AE3&0&2"}), TPortKind::Usb,
         TUsbIds{"067b", "2303", std::nullopt, std::nullopt}},
        {"function of a composite device: the serial is its parent's",
         Device({"USB\\VID_1A86&PID_55D3&MI_02\\6&1B2C3D4E&0&0002", "USB\\VID_1A86&PID_55D3\\5678ABCD"}),
         TPortKind::Usb, TUsbIds{"1a86", "55d3", "5678ABCD", 2u}},
        {"function whose parent is unknown", Device({"USB\\VID_1A86&PID_55D3&MI_00\\6&1B2C3D4E&0&0000"}),
         TPortKind::Usb, TUsbIds{"1a86", "55d3", std::nullopt, 0u}},
        {"FTDI's bus below the USB device",
         Device({"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", "USB\\VID_0403&PID_6001\\A50285BI"}),
         TPortKind::Usb, TUsbIds{"0403", "6001", "A50285BI", std::nullopt}},
        {"FTDI's bus alone: the letter behind its serial is the port's",
         Device({"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000"}), TPortKind::Usb,
         TUsbIds{"0403", "6001", std::nullopt, std::nullopt}},
        {"ids that are not four hexadecimal digits are not taken",
         Device({"USB\\VID_04G3&PID_60011\\X1"}), TPortKind::Usb, TUsbIds{std::nullopt, std::nullopt, "X1", std::nullopt}},
        {"Bluetooth serial link",
         Device({"BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0002\\7&2A4B6C8D&0&001122334455_C00000000",
                 "BTH\\MS_BTHBRB\\6&3B5C7D9E&0&1"}),
         TPortKind::Bluetooth, std::nullopt},
        {"motherboard UART", Device({"ACPI\\PNP0501\\1", "ACPI\\PNP0A08\\0"}, {"ACPI\\PNP0501", "*PNP0501"}),
         TPortKind::Uart, std::nullopt},
        {"UART card known by its compatible id", Device({"PCI\\VEN_1415&DEV_C158\\4&3A6C1B&0&00E0"}, {"*PNP0501"}),
         TPortKind::Uart, std::nullopt},
        {"null-modem pair's end, on a bus that software installed",
         Device({"COM0COM\\PORT\\CNCA0", "ROOT\\COM0COM\\0000"}), TPortKind::Virtual, std::nullopt},
        {"port that software installed", Device({"ROOT\\PORTS\\0000"}), TPortKind::Virtual, std::nullopt},
        {"PCI card of no known kind", Device({"PCI\\VEN_1415&DEV_C158\\4&3A6C1B&0&00E0"}),
         TPortKind::Unknown, std::nullopt},
        {"nothing known", Device({}), TPortKind::Unknown, std::nullopt},
    };
    // The same PCI instance id appears twice in the table: with *PNP0501 among the hardware ids it
    // is a UART, without it the kind stays Unknown.
    for (const Case& c : cases) {
        const TPortIdentity identity = IdentityOf(c.device);
        EXPECT_EQ(identity.kind, c.kind) << c.what;
        // The whole optional is compared, so a kind other than Usb must also come with no ids.
        EXPECT_EQ(identity.usb, c.usb) << c.what;
    }
}

TEST(Win32PortIdentity, TheDevicesOwnWordsAndPlaceAsRead) {
    // Two hardware ids and, below, two location paths are given, to show that the identity keeps
    // the first of each.
    TPortDevice device = Device({"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", "USB\\VID_0403&PID_6001\\A50285BI"},
                                {"FTDIBUS\\COMPORT&VID_0403&PID_6001", "FTDIBUS\\COMPORT"});
    device.friendlyName = "USB Serial Port (COM7)";
    device.location = "Port_#0002.Hub_#0004";
    device.locationPaths = {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(4)", "ACPI(_SB_)#ACPI(PCI0)"};
    device.service = "FTSER2K";
    const TPortIdentity identity = IdentityOf(device);
    EXPECT_EQ(identity.portName, "COM7");
    EXPECT_EQ(identity.friendlyName, "USB Serial Port (COM7)");
    EXPECT_EQ(identity.hardwareId, "FTDIBUS\\COMPORT&VID_0403&PID_6001");
    // The instance id is that of the port's own device, the front of the chain, even though its
    // USB serial is read from the parent.
    EXPECT_EQ(identity.instanceId, "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000");
    EXPECT_EQ(identity.location, "Port_#0002.Hub_#0004");
    EXPECT_EQ(identity.locationPath, "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(4)");
    EXPECT_EQ(identity.driver, "FTSER2K");

    // What the device does not have must come out as absent, not as an empty string, so that
    // callers can tell the two apart.
    const TPortIdentity bare = IdentityOf(Device({"ROOT\\PORTS\\0000"}));
    EXPECT_EQ(bare.friendlyName, std::nullopt);
    EXPECT_EQ(bare.hardwareId, std::nullopt);
    EXPECT_EQ(bare.location, std::nullopt);
    EXPECT_EQ(bare.locationPath, std::nullopt);
    EXPECT_EQ(bare.driver, std::nullopt);
}

// The device list is passed in, so the lookup is tested without touching the system's devices. The
// two devices differ in port name and in the last part of the instance id, which tells which one
// was found.
TEST(Win32PortIdentity, APortIsFoundByItsNameInAnySpelling) {
    TPortDevice com7 = Device({"USB\\VID_2341&PID_0043\\1"});
    TPortDevice com12 = Device({"USB\\VID_2341&PID_0043\\2"});
    com12.portName = "COM12";
    const std::vector<TPortDevice> devices = {com7, com12};
    for (const char* name : {"COM12", "com12", "\\\\.\\COM12"})
        EXPECT_EQ(ComPortIdentity(name, devices).instanceId, "USB\\VID_2341&PID_0043\\2") << name;
    // The whole name must match: COM1 is only the beginning of COM12, COM120 goes beyond it, and
    // 12 lacks the letters. An empty name, with or without the prefix, matches nothing. A miss
    // gives a default identity instead of an error.
    for (const char* name : {"COM1", "COM120", "", "\\\\.\\", "12"})
        EXPECT_EQ(ComPortIdentity(name, devices), TPortIdentity{}) << name;
}

// A device of the test's own in the Ports class, as a driver's installation registers one:
// with no bus under it, it is a port that software installed.
class Win32PortDevices : public ::testing::Test {
protected:
    // The list and the device are both created with this class; SetupAPI refuses to add a device
    // of another class to a list that has one.
    static constexpr GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

    // The order matters: the device needs the list, its registry key needs the registered device,
    // and the port name goes into that key. A failed assertion ends SetUp early, but TearDown
    // still runs, so each step leaves behind a state that TearDown can undo.
    void SetUp() override {
        list_ = SetupDiCreateDeviceInfoList(&kPortsClass, nullptr);
        // Failure is INVALID_HANDLE_VALUE here, not null.
        ASSERT_NE(list_, INVALID_HANDLE_VALUE) << GetLastError();
        // SetupAPI reads the size to recognise the structure, and fails the call if it is not set.
        device_.cbSize = sizeof device_;
        // With DICD_GENERATE_ID the name is only a device id, and Windows adds a free instance
        // number, giving something like ROOT\PORTS\0000. The real id is therefore read back at the
        // end.
        ASSERT_TRUE(SetupDiCreateDeviceInfoW(list_, L"PORTS", &kPortsClass, nullptr, nullptr,
                                             DICD_GENERATE_ID, &device_))
            << GetLastError();
        // A list of strings ends with an empty one: the written \0 closes the second string and
        // the literal's own terminator closes the list. sizeof counts both.
        const wchar_t hardwareIds[] = L"ORTAVO\\TESTPORT&REV_0001\0ORTAVO\\TESTPORT\0";
        // The accented letter is there to show that the name is converted to UTF-8 and not cut
        // down to ASCII.
        const wchar_t friendlyName[] = L"Ortavo Test Port \u00e9 (COM97)";
        const wchar_t location[] = L"Port_#0002.Hub_#0004";
        ASSERT_TRUE(SetProperty(SPDRP_HARDWAREID, hardwareIds, sizeof hardwareIds));
        ASSERT_TRUE(SetProperty(SPDRP_FRIENDLYNAME, friendlyName, sizeof friendlyName));
        ASSERT_TRUE(SetProperty(SPDRP_LOCATION_INFORMATION, location, sizeof location));
        ASSERT_TRUE(SetupDiRegisterDeviceInfo(list_, &device_, 0, nullptr, nullptr, nullptr)) << GetLastError();
        // Set at once, so that the device is removed again even if a later step fails.
        registered_ = true;
        // DIREG_DEV selects the device's hardware key, where the port name belongs, and not the
        // driver's key.
        const HKEY key = SetupDiCreateDevRegKeyW(list_, &device_, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
        ASSERT_NE(key, INVALID_HANDLE_VALUE) << GetLastError();
        const wchar_t portName[] = L"COM97";
        const LONG set = RegSetValueExW(key, L"PortName", 0, REG_SZ,
                                        reinterpret_cast<const BYTE*>(portName), sizeof portName);
        // The key is closed before the result is asserted, because a failed assertion returns and
        // would leave it open.
        RegCloseKey(key);
        ASSERT_EQ(set, ERROR_SUCCESS);
        wchar_t id[256] = {};
        // The length is given as 255 of 256 characters, so the zeroed last one always ends the
        // string.
        ASSERT_TRUE(SetupDiGetDeviceInstanceIdW(list_, &device_, id, 255, nullptr));
        instanceId_ = std::wstring(id);
    }
    // The device goes first, since device_ refers to an element of the list and is of no use once
    // the list is destroyed.
    void TearDown() override {
        if (registered_)
            SetupDiRemoveDevice(list_, &device_);
        if (list_ != INVALID_HANDLE_VALUE)
            SetupDiDestroyDeviceInfoList(list_);
    }
    // The size is in bytes, including terminators, which is why callers pass sizeof of an array
    // and not a length in characters.
    bool SetProperty(DWORD property, const wchar_t* value, DWORD size) {
        return SetupDiSetDeviceRegistryPropertyW(list_, &device_, property,
                                                 reinterpret_cast<const BYTE*>(value), size);
    }

    // Starts as the failure value of SetupDiCreateDeviceInfoList, so TearDown can tell that there
    // is nothing to destroy.
    HDEVINFO list_ = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA device_{};
    bool registered_ = false;
    std::wstring instanceId_;
};

TEST_F(Win32PortDevices, AreListedWithWhatTheSystemHoldsAndNothingElse) {
    const std::vector<TPortDevice> devices = PortDevices();
    // The machine may have ports of its own, so the test looks for its device by name and expects
    // nothing of the list's length.
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [](const TPortDevice& d) { return d.portName == "COM97"; });
    ASSERT_NE(found, devices.end());
    // Exactly one: the same device must not be listed twice.
    EXPECT_EQ(std::count_if(devices.begin(), devices.end(),
                            [](const TPortDevice& d) { return d.portName == "COM97"; }),
              1);
    ASSERT_FALSE(found->instanceIds.empty());
    // Widening character by character is enough because this instance id is plain ASCII.
    EXPECT_EQ(std::wstring(found->instanceIds.front().begin(), found->instanceIds.front().end()), instanceId_);
    EXPECT_EQ(found->friendlyName, "Ortavo Test Port \xC3\xA9 (COM97)");  // as UTF-8
    EXPECT_EQ(found->hardwareIds, (std::vector<std::string>{"ORTAVO\\TESTPORT&REV_0001", "ORTAVO\\TESTPORT"}));
    EXPECT_EQ(found->location, "Port_#0002.Hub_#0004");
    // The test gave it no driver; what it has no place for stays absent.
    EXPECT_EQ(found->service, std::nullopt);

    // Asked for in lower case with the prefix, the port still answers with its registered
    // spelling, COM97.
    const TPortIdentity identity = ComPortIdentity("\\\\.\\com97", devices);
    EXPECT_EQ(identity.portName, "COM97");
    EXPECT_EQ(identity.kind, TPortKind::Virtual);
    EXPECT_EQ(identity.usb, std::nullopt);
}

// The ports that tools/wine/test maps have no device behind them in Wine: nothing is made
// up for them.
TEST(Win32PortDevicesOfThePrefix, AMappedPortWithoutADeviceHasAnEmptyIdentity) {
    // No device list is passed here, unlike in the tests above.
    EXPECT_EQ(ComPortIdentity("COM10"), TPortIdentity{});
}

}  // namespace
}  // namespace ortavo
