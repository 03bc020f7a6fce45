#pragma once
// Small helpers of the Windows port tests: the clocks of Timing.h, and the Linux terminal
// flags that the pty behind a COM port reports back.

#include "tests/support/port/Timing.h"

#include <cstdint>

namespace ortavo::test {

// The Linux termios bits (asm-generic/termbits.h) that the helper's TSlaveLine carries.
namespace linux_tty {
constexpr std::int32_t CSIZE = 0x30, CS8 = 0x30;
constexpr std::int32_t CSTOPB = 0x40, PARENB = 0x100;
constexpr std::int32_t CRTSCTS = static_cast<std::int32_t>(0x80000000u);
constexpr std::int32_t IXON = 0x400, IXOFF = 0x1000, ICRNL = 0x100, INPCK = 0x10;
constexpr std::int32_t ICANON = 0x2, ECHO = 0x8, ISIG = 0x1;
constexpr std::int32_t OPOST = 0x1;
}  // namespace linux_tty

}  // namespace ortavo::test
