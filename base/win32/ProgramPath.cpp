#include "base/ProgramPath.h"

#include "base/Exception.h"

#include <windows.h>

#include <vector>

namespace ortavo {

std::string ProgramPath() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            throw Exception(
                "Cannot find the program file (Error: " + std::to_string(GetLastError()) + ")");
        if (length < buffer.size())
            return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);  // the name was cut to fit
    }
}

}  // namespace ortavo
