// The Windows registry behind the port listing and the setup dialog's port names: the
// serial ports Windows has registered (here COM10 to COM29, which tools/wine/test maps
// to ptys), and value types read from a key of the test's own.

#include "registry/ERegistryException.h"
#include "registry/PortListing.h"
#include "registry/PortNames.h"
#include "registry/Registry.h"
#include "registry/SerialCommKey.h"
#include "registry/SystemRegistry.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ortavo {
namespace {

// What Windows registers for COMn: the device \Device\Serial(n-1) assigned as COMn.
std::vector<std::string> MappedPorts() {
    std::vector<std::string> names;
    for (int n = 10; n <= 29; ++n)
        names.push_back("COM" + std::to_string(n));
    return names;
}

TEST(Win32Registry, TheListingShowsEveryRegisteredPortWithItsDevice) {
    std::vector<std::string> items = PortListItems(OpenSystemRegistry());
    std::vector<std::string> expected;
    for (int n = 10; n <= 29; ++n)
        expected.push_back("\\Device\\Serial" + std::to_string(n - 1) + "\r assigned as: COM" +
                           std::to_string(n));
    std::sort(items.begin(), items.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(items, expected);
}

TEST(Win32Registry, TheDialogGetsThePortNamesSorted) {
    auto store = OpenSystemRegistry();
    EXPECT_EQ(SortedPortNames(*store), MappedPorts());
}

// A key of the test's own under the local machine's root, removed again at the end.
class Win32RegistryValues : public ::testing::Test {
protected:
    static constexpr const char* kKey = "SOFTWARE\\OrtavoCheckTest";

    void SetUp() override {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kKey);
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key_, nullptr),
                  ERROR_SUCCESS);
        Set("Text", REG_SZ, std::string("COM7\0", 5));
        Set("Expandable", REG_EXPAND_SZ, std::string("%SystemRoot%\0", 13));
        Set("Empty", REG_SZ, std::string());
        Set("Number", REG_DWORD, std::string("\x07\0\0\0", 4));
        Set("Bytes", REG_BINARY, std::string("AB", 2));
    }
    void TearDown() override {
        RegCloseKey(key_);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kKey);
    }
    void Set(const char* name, DWORD type, const std::string& data) {
        ASSERT_EQ(RegSetValueExA(key_, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
    }

    HKEY key_ = nullptr;
};

TEST_F(Win32RegistryValues, StringsAreReadAndOtherTypesRefusedByName) {
    TRegistry registry(OpenSystemRegistry());
    ASSERT_TRUE(registry.OpenKeyReadOnly("software\\ortavochecktest"));  // any letter case
    std::vector<std::string> names = registry.GetValueNames();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Bytes", "Empty", "Expandable", "Number", "Text"}));

    EXPECT_EQ(registry.ReadString("Text"), "COM7");
    EXPECT_EQ(registry.ReadString("Expandable"), "%SystemRoot%");  // not expanded
    EXPECT_EQ(registry.ReadString("Empty"), "");
    EXPECT_EQ(registry.ReadString("Missing"), "");
    for (const char* name : {"Number", "Bytes"}) {
        SCOPED_TRACE(name);
        try {
            registry.ReadString(name);
            ADD_FAILURE() << "no failure";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message(), std::string("Invalid data type for '") + name + "'");
        }
    }
    registry.CloseKey();
}

TEST(Win32Registry, AMissingKeyIsNoError) {
    TRegistry registry(OpenSystemRegistry());
    EXPECT_FALSE(registry.OpenKeyReadOnly("SOFTWARE\\OrtavoCheckNoSuchKey"));
    EXPECT_TRUE(registry.GetValueNames().empty());
    EXPECT_TRUE(registry.OpenKeyReadOnly(kSerialCommKey));
    EXPECT_EQ(registry.GetValueNames().size(), MappedPorts().size());
}

}  // namespace
}  // namespace ortavo
