#pragma once
// The full path of the running program's file, from the operating system.

#include <string>

#ifndef _WIN32
#include "base/posix/SystemRoots.h"
#endif

namespace ortavo {

// Raises Exception when the system cannot tell.
std::string ProgramPath();

#ifndef _WIN32
// The same, read from the proc tree in roots (/proc on a real host).
std::string ProgramPath(const TSystemRoots& roots);
#endif

}  // namespace ortavo
