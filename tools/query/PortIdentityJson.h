#pragma once
// The form of this platform (posix/ or win32/ beside this file).

#ifdef _WIN32
#include "tools/query/win32/PortIdentityJson.h"
#else
#include "tools/query/posix/PortIdentityJson.h"
#endif
