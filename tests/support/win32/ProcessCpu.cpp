/*
 * Adds up the kernel and user time of the whole process, all threads included, in milliseconds.
 */
#include "tests/support/port/Timing.h"

#include <windows.h>

#include <cstdint>

namespace ortavo::test {

double ProcessCpuMs() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ms = [](const FILETIME& t) {
        // FILETIME counts 100 ns units, so 10,000 make a millisecond.
        return ((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
    };
    return ms(kernel) + ms(user);
}

}  // namespace ortavo::test
