#pragma once
// The full path of the running program's file, from the operating system.

#include <string>

namespace ortavo {

// Raises Exception when the system cannot tell.
std::string ProgramPath();

}  // namespace ortavo
