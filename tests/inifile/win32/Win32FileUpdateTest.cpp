// The file update's tidying of the temp files that killed updates left, through the Windows
// file and process functions.

#include "inifile/FileUpdate.h"
#include "base/win32/Win32Handle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ortavo {
namespace {

// The number of a process that has ended: this test program, started again to list nothing.
DWORD EndedProcessId() {
    char program[MAX_PATH];
    EXPECT_GT(GetModuleFileNameA(nullptr, program, MAX_PATH), 0u);
    std::string commandLine = "\"" + std::string(program) + "\" --gtest_list_tests";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    EXPECT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                               CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started))
        << GetLastError();
    const TWin32Handle process(started.hProcess);
    const TWin32Handle thread(started.hThread);
    EXPECT_EQ(WaitForSingleObject(process.Get(), 30000), WAIT_OBJECT_0);
    return started.dwProcessId;
}

class Win32FileUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
        folder_ = std::string(temp) + "ortavo-update-" + std::to_string(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr)) << GetLastError();
    }
    void TearDown() override {
        for (const std::string& name : Names())
            DeleteFileA(File(name).c_str());
        RemoveDirectoryA(folder_.c_str());
    }
    std::string File(const std::string& name) const { return folder_ + "\\" + name; }
    // A file of a few bytes, last written hoursAgo hours ago.
    void Plant(const std::string& name, int hoursAgo) const {
        const TWin32Handle file(CreateFileA(File(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file.Valid()) << GetLastError();
        DWORD put = 0;
        ASSERT_TRUE(WriteFile(file.Get(), "partial", 7, &put, nullptr));
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER at{};
        at.LowPart = now.dwLowDateTime;
        at.HighPart = now.dwHighDateTime;
        at.QuadPart -= 36'000'000'000ULL * static_cast<unsigned>(hoursAgo);
        const FILETIME written{at.LowPart, at.HighPart};
        ASSERT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &written));
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        const HANDLE search = FindFirstFileA(File("*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do {
            const std::string name = found.cFileName;
            if (name != "." && name != "..")
                names.push_back(name);
        } while (FindNextFileA(search, &found));
        FindClose(search);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string folder_;
};

// A store killed between creating its temp file and renaming it leaves that file; a later
// store removes it once it is clearly abandoned, and nothing else.
TEST_F(Win32FileUpdate, RemovesAbandonedTempFilesOnly) {
    const std::string ended = std::to_string(EndedProcessId());
    const std::string own = std::to_string(GetCurrentProcessId());
    const std::string abandoned = ".ortavo-check.INI." + ended + ".0.tmp";
    const std::string recent = ".ortavo-check.INI." + ended + ".1.tmp";
    const std::string running = ".ortavo-check.INI." + own + ".7.tmp";
    const std::string foreign = ".other.INI." + ended + ".0.tmp";
    Plant(abandoned, 1);
    Plant(recent, 0);
    Plant(running, 1);
    Plant(foreign, 1);

    TFileUpdate(File("ortavo-check.INI")).Replace("[Port]\r\n");
    std::vector<std::string> expected{foreign, recent, running, "ortavo-check.INI"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
}

}  // namespace
}  // namespace ortavo
