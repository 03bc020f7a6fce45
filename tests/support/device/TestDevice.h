#pragma once
// The form of this platform (posix/ or win32/ beside this file).

#ifdef _WIN32
#include "tests/support/device/win32/TestDevice.h"
#else
#include "tests/support/device/posix/TestDevice.h"
#endif
