#pragma once
// Where the kernel's facts about devices are read: /proc, /sys and /dev on a real host. Tests
// hand in trees of their own, in which a pseudo-terminal can play the console.

#include <filesystem>

namespace ortavo {

struct TSystemRoots {
    std::filesystem::path proc = "/proc";
    std::filesystem::path sys = "/sys";
    std::filesystem::path dev = "/dev";
};

}  // namespace ortavo
