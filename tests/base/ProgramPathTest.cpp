/*
 * Checks the path that ProgramPath gives for the running program, first against the real process,
 * then against links written into a temporary proc tree. The fixture makes the folders, each case
 * puts a new self/exe link there, and ProgramPath reads it through the roots passed in. Linux adds
 * " (deleted)" to that link once the file is gone, so most cases ask whether this ending is the
 * kernel's mark or part of the name.
 */
#include "base/ProgramPath.h"

#include "base/Exception.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace ortavo {
namespace {

namespace fs = std::filesystem;

// The path names the very file that runs, not just a file of that name.
TEST(ProgramPath, NamesTheRunningProgramsFile) {
    struct stat named {};
    struct stat running {};
    ASSERT_EQ(stat(ProgramPath().c_str(), &named), 0) << ProgramPath();
    ASSERT_EQ(stat("/proc/self/exe", &running), 0);
    // Device and inode together identify a file, so another file with the same name would fail
    // here.
    EXPECT_EQ(named.st_dev, running.st_dev);
    EXPECT_EQ(named.st_ino, running.st_ino);
    EXPECT_TRUE(fs::path(ProgramPath()).is_absolute());
}

// A proc tree of the test's own, whose self/exe says what the test wants.
class ProgramPathIn : public testing::Test {
protected:
    ProgramPathIn() {
        fs::create_directories(roots.proc / "self");
        fs::create_directories(Bin());
    }
    std::string Bin() const { return folder.File("bin"); }
    void LinkTo(const std::string& text) {
        const fs::path exe = roots.proc / "self" / "exe";
        // create_symlink fails on an existing name, so the link of the case before must go first.
        fs::remove(exe);
        fs::create_symlink(text, exe);
    }
    void MakeFile(const std::string& path) { std::ofstream(path).put('x'); }

    // Must stay above roots, whose initializer calls folder.Path().
    test::TempFolder folder;
    TSystemRoots roots{folder.Path() / "proc", folder.Path() / "sys", folder.Path() / "dev"};
};

TEST_F(ProgramPathIn, AReplacedFileIsNamedByThePathItWasStartedUnder) {
    const std::string bin = Bin();
    // With this file present the ending is kept; "rebuilt (deleted)" does not exist, so there it
    // is cut.
    MakeFile(bin + "/odd (deleted)");
    MakeFile(bin + "/rebuilt");  // the new file that took the old one's place
    // Over 600 characters, yet each element stays below the usual limit of 255.
    const std::string deep = bin + "/" + std::string(200, 'd') + "/" + std::string(200, 'e') +
                             "/" + std::string(200, 'f') + "/ortavo-check";
    const struct {
        const char* name;
        std::string link;
        std::string path;
    } cases[] = {
        {"a file that is there", bin + "/ortavo-check", bin + "/ortavo-check"},
        {"removed while it runs", bin + "/ortavo-check (deleted)", bin + "/ortavo-check"},
        {"replaced while it runs", bin + "/rebuilt (deleted)", bin + "/rebuilt"},
        {"a file whose own name ends in the mark", bin + "/odd (deleted)", bin + "/odd (deleted)"},
        {"that file removed too", bin + "/odd (deleted) (deleted)", bin + "/odd (deleted)"},
        {"the mark inside the path", bin + " (deleted)/ortavo-check",
         bin + " (deleted)/ortavo-check"},
        {"nothing but the mark", " (deleted)", " (deleted)"},
        {"a path longer than a first read takes", deep + " (deleted)", deep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkTo(c.link);
        EXPECT_EQ(ProgramPath(roots), c.path);
    }
}

TEST_F(ProgramPathIn, NoLinkIsAnError) {
    try {
        // No LinkTo came before, so self exists without exe.
        ProgramPath(roots);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Cannot find the program file: No such file or directory");
    }
}

}  // namespace
}  // namespace ortavo
