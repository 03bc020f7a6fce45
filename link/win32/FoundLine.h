#pragma once
// The device's state as the opening found it, put back at closing: its control block and its
// time-outs, so that another program's settings on the port are left as they were.

#include <windows.h>

namespace ortavo {

class TFoundLine {
public:
    // Reads the state of handle. Returns 0 or the system's error.
    int Read(HANDLE handle);

    // Puts it back on handle. Reports nothing: it runs at closing, which does not fail, and a
    // device that has gone away refuses it with nothing left to give back.
    void Restore(HANDLE handle) const;

private:
    DCB dcb_{};
    COMMTIMEOUTS timeouts_{};
};

}  // namespace ortavo
