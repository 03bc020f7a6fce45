#pragma once
// The form of this platform (posix/ or win32/ beside this file).

#ifdef _WIN32
#include "registry/win32/PortIdentity.h"
#else
#include "registry/posix/PortIdentity.h"
#endif
