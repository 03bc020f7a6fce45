#pragma once
// The simulated device that the window's and the dialog's tests talk to. Under Wine it runs
// on the Linux side, behind a COM port of the prefix that ortavo-wine-ports lends this
// object for its lifetime; the port opens it by that name.

#include <string>

#include "WinePorts.h"

namespace ortavo::test {

class TTestDevice {
public:
    std::string Port() const { return com_.Port(); }
    // The prefix maps COM10 to COM29 only: opening COM9 fails with error 2, as on Windows.
    std::string MissingPort() const { return "COM9"; }
    void Inject(const std::string& bytes) { com_.Inject(bytes); }

private:
    ComOnDevice com_;
};

}  // namespace ortavo::test
