/*
 * Checks how a program's path turns into the path of its settings file, first on a table of
 * made-up paths and then on the path of the running test program.
 */
#include "config/SettingsPath.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace ortavo {
namespace {

TEST(SettingsPath, ReplacesTheFileNamesExtensionOnly) {
    // Only a period after the last slash counts: "/x/my.dir/tester" has none there, so ".INI" is
    // appended.
    const std::pair<std::string, std::string> cases[] = {
        {"/x/tester.exe", "/x/tester.INI"},
        {"/x/my.dir/tester", "/x/my.dir/tester.INI"},
        {"/usr/bin/ortavo-check", "/usr/bin/ortavo-check.INI"},
        {"/x/tester.v2.exe", "/x/tester.v2.INI"},
        {"/x/tester.ini", "/x/tester.INI"},
        {"/x/tester.", "/x/tester.INI"},
        {"tester.exe", "tester.INI"},
        {"/a.b/c.d/tester", "/a.b/c.d/tester.INI"},
    };
    for (const auto& [program, settings] : cases)
        EXPECT_EQ(SettingsPathFor(program), settings) << program;
}

TEST(SettingsPath, LiesBesideTheRunningProgram) {
    char buffer[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    ASSERT_GT(length, 0);
    const std::string program(buffer, static_cast<std::size_t>(length));
    EXPECT_EQ(SettingsFilePath(), program + ".INI");  // the test program's name has no period
}

}  // namespace
}  // namespace ortavo
