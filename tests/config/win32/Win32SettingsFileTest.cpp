// The settings file on Windows: where it lies, its CR LF text, a store and a load through
// the Windows file functions, and a read-only file.

#include "link/ComPort.h"
#include "link/EComPort.h"
#include "link/HandOver.h"
#include "config/PortSettings.h"
#include "config/SettingsPath.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace ortavo {
namespace {

// A fresh folder under the user's temporary folder, removed with what it holds.
class Win32SettingsFile : public ::testing::Test {
protected:
    // GetTempPathA returns a path that ends in a backslash, so the folder name is appended
    // directly. The process id keeps test programs running at the same time apart; a folder left
    // under that name fails the assertion. The settings file itself is not created here.
    void SetUp() override {
        char temp[MAX_PATH];
        ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
        folder_ = std::string(temp) + "ortavo-settings-" + std::to_string(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr)) << GetLastError();
        path_ = folder_ + "\\ortavo-check.INI";
    }
    void TearDown() override {
        // DeleteFileA refuses a read-only file and RemoveDirectoryA a folder that isn't empty, so
        // the attribute goes first. Results are ignored because a test may never have made the
        // file.
        SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path_.c_str());
        RemoveDirectoryA(folder_.c_str());
    }
    std::string Content() const {
        // Binary mode keeps each CR LF as stored; text mode would turn it into LF.
        std::ifstream in(path_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string folder_;
    std::string path_;
    // As a fixture member it outlives the ports, which are locals of the test bodies.
    THandOver handOver;
};

TEST_F(Win32SettingsFile, LiesBesideTheProgramNamedAfterIt) {
    char module[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, module, MAX_PATH), 0u);
    std::string expected = module;
    expected = expected.substr(0, expected.rfind('.')) + ".INI";
    EXPECT_EQ(SettingsFilePath(), expected);
    // The last dot here belongs to the folder: cutting there would give C:\Tools\v1.INI.
    EXPECT_EQ(SettingsPathFor("C:\\Tools\\v1.2\\CHECK"), "C:\\Tools\\v1.2\\CHECK.INI");
}

TEST_F(Win32SettingsFile, AStoreWritesCrLfTextThatTheLoadReadsBack) {
    TComPort port(handOver);
    port.BeginBatch();
    port.SetPort("COM12");
    port.SetBaudRate(TBaudRate::br9600);
    port.SetStopBits(TStopBits::sbTwoStopBits);
    port.SetFlowControlKind(TFlowControl::fcSoftware);
    port.EndBatch();
    StorePortSettings(port, path_);
    // Data bits and parity were not set above, so their lines show a new port's values.
    EXPECT_EQ(Content(),
              "[ComPort]\r\n"
              "Port=COM12\r\n"
              "BaudRate=9600\r\n"
              "StopBits=2\r\n"
              "DataBits=8\r\n"
              "Parity=None\r\n"
              "FlowControl=Software\r\n");

    TComPort again(handOver);
    LoadPortSettings(again, path_);
    EXPECT_EQ(TPortSettings::Of(again), TPortSettings::Of(port));
}

TEST_F(Win32SettingsFile, AReadOnlyFileFailsTheStoreAndStaysAsItWas) {
    const std::string before = "[ComPort]\r\nPort=COM3\r\n";
    // The temporary stream closes at the end of this statement, before the file becomes read-only.
    std::ofstream(path_, std::ios::binary) << before;
    ASSERT_TRUE(SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_READONLY));
    TComPort port(handOver);
    try {
        StorePortSettings(port, path_);
        ADD_FAILURE() << "no failure";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Code(), CE_StoreFailed);
        EXPECT_EQ(e.Message(), "Failed to store settings");
    }
    EXPECT_EQ(Content(), before);
}

}  // namespace
}  // namespace ortavo
