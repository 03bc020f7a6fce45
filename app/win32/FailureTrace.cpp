// The debugger's output (DebugView, a debugger attached, Wine's debug channel): the one
// place a window program without a console leaves a trace that a technician can read.
#include "app/FailureTrace.h"

#include <windows.h>

namespace ortavo {

void WriteFailureTrace(const std::string& line) noexcept {
    OutputDebugStringA(line.c_str());
}

}  // namespace ortavo
