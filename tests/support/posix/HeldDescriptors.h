#pragma once
// How many of this process's descriptors are open on a file, looked up in /proc/self/fd: the
// proof that a port let its terminal go. A terminal that has gone away (a hung-up
// pseudo-terminal's slave) is still counted: its descriptors then read "PATH (deleted)".

#include <filesystem>
#include <string>
#include <system_error>

namespace ortavo::test {

inline int HeldDescriptors(const std::string& path) {
    const std::string gone = path + " (deleted)";
    int held = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        // A descriptor closed since the listing began has no link left to read.
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && (target == path || target == gone))
            ++held;
    }
    return held;
}

}  // namespace ortavo::test
