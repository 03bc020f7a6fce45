// The settings file that ortavo-query reads on Windows: where it looks by default, and what
// lies at the path, told without opening a device.

#include "tools/query/QuerySettings.h"
#include "base/win32/SystemText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <optional>
#include <string>

namespace ortavo::query {
namespace {

TEST(Win32QuerySettings, DefaultFileIsTheWindowsBesideTheProgram) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Program Files\\Ortavo Check\\ortavo-query.exe",
         "C:\\Program Files\\Ortavo Check\\ortavo-check.INI"},
        {"C:\\x\\v1.2\\ortavo-query.exe", "C:\\x\\v1.2\\ortavo-check.INI"},
        {"C:/x/ortavo-query.exe", "C:/x/ortavo-check.INI"},
        {"\\\\host\\share\\ortavo-query.exe", "\\\\host\\share\\ortavo-check.INI"},
        {"C:ortavo-query.exe", "C:ortavo-check.INI"},
        {"ortavo-query.exe", "ortavo-check.INI"},
    };
    for (const auto& [program, settings] : cases)
        EXPECT_EQ(DefaultSettingsPath(program), settings) << program;
}

class Win32SettingsFileState : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
        folder_ = std::string(temp) + "ortavo-query-" + std::to_string(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr)) << GetLastError();
        file_ = folder_ + "\\s.INI";
        std::ofstream(file_, std::ios::binary) << "[ComPort]\r\nPort=COM12\r\n";
    }
    void TearDown() override {
        DeleteFileA((folder_ + "\\link.INI").c_str());
        DeleteFileA(file_.c_str());
        RemoveDirectoryA(folder_.c_str());
    }

    // The message for a file that cannot be read.
    static std::string Refused(const std::optional<std::string>& named, const std::string& defaultPath) {
        try {
            SettingsFileToRead(named, defaultPath);
        } catch (const EUsage& error) {
            return error.what();
        }
        return "accepted";
    }

    std::string folder_;
    std::string file_;
};

TEST_F(Win32SettingsFileState, OnlyAReadableDiskFileIsRead) {
    const std::string missing = folder_ + "\\missing.INI";
    EXPECT_EQ(SettingsFileToRead(file_, missing), file_);
    EXPECT_EQ(SettingsFileToRead(std::nullopt, file_), file_);
    EXPECT_EQ(SettingsFileToRead("\\\\?\\" + file_, missing), "\\\\?\\" + file_);
    // Nothing beside the tool, not even its folder: the window's defaults.
    EXPECT_EQ(SettingsFileToRead(std::nullopt, missing), std::nullopt);
    EXPECT_EQ(SettingsFileToRead(std::nullopt, folder_ + "\\none\\s.INI"), std::nullopt);

    const std::string notAFile = "not a regular file";
    struct Case {
        std::string path;
        std::string reason;
    };
    // Device names are known by their name alone: none of them is asked of the system.
    const Case cases[] = {
        {missing, SystemErrorWords(ERROR_FILE_NOT_FOUND)},
        {folder_ + "\\none\\s.INI", SystemErrorWords(ERROR_PATH_NOT_FOUND)},
        {file_ + "\\x", SystemErrorWords(ERROR_PATH_NOT_FOUND)},
        {folder_, "a folder"},
        {folder_ + "\\*.INI", SystemErrorWords(ERROR_INVALID_NAME)},
        {"NUL", notAFile},
        {folder_ + "\\nul.txt", notAFile},
        {folder_ + "\\COM9.INI", notAFile},
        {folder_ + "\\lpt3", notAFile},
        {folder_ + "\\Aux .INI", notAFile},
        {"CONIN$", notAFile},
        {"\\\\.\\COM250", notAFile},
        {"\\\\.\\pipe\\ortavo-query-test", notAFile},
        {"\\\\?\\GLOBALROOT\\Device\\Null", notAFile},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Refused(c.path, file_), "cannot read the settings file '" + c.path + "': " + c.reason)
            << c.path;
    }
    // A default path that is there but no file is told too, not passed over.
    EXPECT_EQ(Refused(std::nullopt, folder_),
              "cannot read the settings file '" + folder_ + "': a folder");
}

// A link's target could be a device under a name no rule sees, so it is not followed.
TEST_F(Win32SettingsFileState, ALinkIsNotFollowed) {
    const std::string link = folder_ + "\\link.INI";
    if (!CreateSymbolicLinkA(link.c_str(), file_.c_str(), 0))
        GTEST_SKIP() << "no symbolic links here (error " << GetLastError() << ")";
    const DWORD attributes = GetFileAttributesA(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        GTEST_SKIP() << "CreateSymbolicLink succeeded but made no link (error " << GetLastError() << ")";
    EXPECT_EQ(Refused(link, file_), "cannot read the settings file '" + link +
                                        "': a link, which is not followed: name the file it leads to");
}

}  // namespace
}  // namespace ortavo::query
