#include "link/win32/FoundLine.h"

#include "link/win32/Win32Event.h"

namespace ortavo {

int TFoundLine::Read(HANDLE handle) {
    dcb_.DCBlength = sizeof dcb_;
    if (!GetCommState(handle, &dcb_) || !GetCommTimeouts(handle, &timeouts_))
        return LastError();
    return 0;
}

// The control block holds DTR and RTS as the driver is to keep them, so they come back
// with it.
void TFoundLine::Restore(HANDLE handle) const {
    DCB dcb = dcb_;
    COMMTIMEOUTS timeouts = timeouts_;
    SetCommState(handle, &dcb);
    SetCommTimeouts(handle, &timeouts);
}

}  // namespace ortavo
