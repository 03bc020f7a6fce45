#pragma once
// The terminal's settings as the opening found them, put back at closing: a login line or a
// console that someone else set up is left as it was. They are kept in the kernel's termios2
// form, the one that also holds a rate without a Bnnn constant, so this has a translation
// unit of its own (the kernel's termios2 headers cannot share one with <termios.h>).

#include <array>
#include <cstdint>

namespace ortavo {

class TFoundLine {
public:
    // Reads fd's settings, and DTR and RTS where the driver tells them. Returns 0 or errno.
    int Read(int fd);

    // Puts them back on fd: first the settings, then DTR and RTS (a change of rate away from
    // 0 raises both). Reports nothing: it runs at closing, which does not fail, and a line
    // that has gone away refuses it with nothing left to give back.
    void Restore(int fd) const;

private:
    alignas(std::uint32_t) std::array<unsigned char, 64> termios2_{};
    bool modemLinesTold_ = false;
    int modemLines_ = 0;  // TIOCM_DTR and TIOCM_RTS as found
};

}  // namespace ortavo
