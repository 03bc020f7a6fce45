/*
 * Compares paths by their elements alone, and reads link targets without raising.
 */
#include "base/posix/SysfsPaths.h"

#include <algorithm>
#include <system_error>

namespace ortavo {

namespace fs = std::filesystem;

bool IsWithin(const fs::path& path, const fs::path& folder) {
    // Stops at the first difference; reaching folder's end means path starts with all of folder,
    // or equals it.
    const auto [end, unused] =
        std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

std::string LinkTargetName(const fs::path& link) {
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return error ? std::string() : target.filename().string();
}

}  // namespace ortavo
