#include "tools/query/ProcessSetUp.h"

#include <windows.h>

#include <cstdlib>

namespace ortavo::query {
namespace {

UINT consoleOutputPage = 0;

void GiveBackConsolePage() {
    SetConsoleOutputCP(consoleOutputPage);
}

}  // namespace

void SetUpQueryProcess() {
    // Without a console (output to a file or a pipe) there is no page to set: the bytes go
    // out as written, UTF-8.
    consoleOutputPage = GetConsoleOutputCP();
    if (consoleOutputPage != 0 && consoleOutputPage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(GiveBackConsolePage);
}

}  // namespace ortavo::query
