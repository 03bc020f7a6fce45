#include "ProgramPath.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace ortavo {
namespace {

TEST(ProgramPath, IsTheRunningProgramsFile) {
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    ASSERT_GT(length, 0);
    EXPECT_EQ(ProgramPath(), std::string(buffer, static_cast<std::size_t>(length)));
}

}  // namespace
}  // namespace ortavo
