#pragma once
// The form of this platform (posix/ or win32/ beside this file).

#ifdef _WIN32
#include "tools/query/win32/QueryHelpSystem.h"
#else
#include "tools/query/posix/QueryHelpSystem.h"
#endif
