// A settings path that comes to name a terminal between the look at it and its open: the
// terminal is never opened (its open would raise a UART's modem lines), by a load or a store.

#include "inifile/EIniFile.h"
#include "tests/support/FileEvents.h"
#include "inifile/FileUpdate.h"
#include "inifile/posix/NamedFile.h"
#include "tests/support/posix/PtyPair.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace ortavo {
namespace {

using test::TempFolder;
using test::WriteBytes;

// The seam is a plain function: the one flip it makes is set up here.
struct Flip {
    static inline std::string path, replacement;
    // Once, right after the look: the path then names what replacement names.
    static void AfterLook(const std::string& looked) {
        if (looked == path && !replacement.empty()) {
            std::rename(replacement.c_str(), path.c_str());
            replacement.clear();
        }
    }
};

class NamedFile : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(path, "[ComPort]\r\nPort=COM3\r\n");
        ASSERT_EQ(::symlink(terminal.Path().c_str(), link.c_str()), 0);
        Flip::path = path;
        Flip::replacement = link;
        SetLookOpenSeam(&Flip::AfterLook);
    }
    void TearDown() override { SetLookOpenSeam(nullptr); }

    std::string TerminalName() const {
        return terminal.Path().substr(terminal.Path().rfind('/') + 1);
    }

    TempFolder folder;
    const std::string path = folder.File("tester.INI");
    const std::string link = folder.File("terminal-link");
    test::PtyPair terminal;
};

TEST_F(NamedFile, APathThatComesToNameATerminalAfterTheLookNeverOpensIt) {
    const struct {
        const char* what;
        std::function<void(const std::string&)> run;
    } cases[] = {
        // The file looked at is locked, then found replaced: the path, looked at again, names
        // the terminal, which is no file to read.
        {"load",
         [](const std::string& p) {
             EXPECT_EQ(ReadWholeFile(p).Status.Outcome, TFileReadOutcome::NotRegular);
         }},
        {"store", [](const std::string& p) { EXPECT_THROW(TFileUpdate{p}, EIniFile); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FileEvents opens("/dev/pts", TerminalName());
        c.run(path);
        EXPECT_TRUE(Flip::replacement.empty());  // the flip came
        EXPECT_EQ(opens.Take().opens, 0);
        // Again for the next case: the file back at the path, the link beside it.
        ASSERT_EQ(std::rename(path.c_str(), link.c_str()), 0);
        WriteBytes(path, "[ComPort]\r\nPort=COM3\r\n");
        Flip::replacement = link;
    }
}

}  // namespace
}  // namespace ortavo
