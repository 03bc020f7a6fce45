// "ortavo-query ports --json" on Windows: each port's identity as JSON members.

#include "tools/query/win32/PortIdentityJson.h"

#include <gtest/gtest.h>

#include <string>

namespace ortavo::query {
namespace {

// Compares the whole text that IdentityJsonMembers returns with a literal for four identities,
// from a fully filled USB port to a default one, so a changed order, separator or escape fails as
// surely as a missing member.
TEST(Win32PortJson, TheIdentitysMembersInTheirOrderWhatIsUnknownLeftOut) {
    TPortIdentity usb;
    usb.portName = "COM7";
    usb.kind = TPortKind::Usb;
    // This serial lacks the final A that the instance id below has: each must come out exactly as
    // it was set.
    usb.usb = TUsbIds{"0403", "6001", "A50285BI", 1u};
    usb.friendlyName = "USB Serial Port \"A\" (COM7)";
    usb.hardwareId = "FTDIBUS\\COMPORT&VID_0403&PID_6001";
    usb.instanceId = "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000";
    usb.location = "Port_#0002.Hub_#0004";
    usb.locationPath = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)";
    usb.driver = "FTSER2K";

    TPortIdentity bluetooth;
    bluetooth.portName = "COM4";
    bluetooth.kind = TPortKind::Bluetooth;
    bluetooth.friendlyName = "Standard Serial over Bluetooth link (COM4)";

    TPortIdentity unknown;
    unknown.portName = "COM3";
    unknown.usb = TUsbIds{};

    // The texts with members begin with a comma and hold no port name, so they can follow a name
    // member already written; an empty text adds nothing there, not even a stray comma.
    const std::pair<TPortIdentity, std::string> cases[] = {
        {usb,
         ", \"kind\": \"usb\", \"vendor_id\": \"0403\", \"product_id\": \"6001\", \"serial\": \"A50285BI\", "
         "\"interface\": 1, \"friendly_name\": \"USB Serial Port \\\"A\\\" (COM7)\", "
         "\"hardware_id\": \"FTDIBUS\\\\COMPORT&VID_0403&PID_6001\", "
         "\"instance_id\": \"FTDIBUS\\\\VID_0403+PID_6001+A50285BIA\\\\0000\", "
         "\"location\": \"Port_#0002.Hub_#0004\", \"location_path\": \"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)\", "
         "\"driver\": \"FTSER2K\""},
        {bluetooth, ", \"kind\": \"bluetooth\", \"friendly_name\": \"Standard Serial over Bluetooth link (COM4)\""},
        {unknown, ""},
        {TPortIdentity{}, ""},
    };
    for (const auto& [identity, members] : cases)
        EXPECT_EQ(IdentityJsonMembers(identity), members) << identity.portName;
}

}  // namespace
}  // namespace ortavo::query
