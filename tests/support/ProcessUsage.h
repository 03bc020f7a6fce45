#pragma once
// What this process holds right now, from /proc/self: open descriptors, threads and
// resident memory. For tests that repeat an operation and expect none of them to grow.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace ortavo::test {

inline std::size_t EntriesIn(const char* folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

inline std::size_t OpenDescriptors() {
    return EntriesIn("/proc/self/fd");
}
inline std::size_t Threads() {
    return EntriesIn("/proc/self/task");
}

// Resident memory in KiB (VmRSS), 0 when unknown.
inline std::size_t ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string field;
    while (status >> field) {
        if (field == "VmRSS:") {
            std::size_t kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// The sanitizers keep freed memory aside and grow their own tables, so resident memory
// says nothing there; their leak check covers that case instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kResidentMemoryMeaningful = false;
#else
inline constexpr bool kResidentMemoryMeaningful = true;
#endif

}  // namespace ortavo::test
