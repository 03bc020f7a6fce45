#include "tools/query/SettingsFileState.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ortavo::query {

// Read permission is asked of the kernel for the effective user (AT_EACCESS), as an open
// would check it, rather than opening the file.
TSettingsFileState LookAtSettingsFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        return {error != ENOENT && error != ENOTDIR, std::strerror(error)};
    }
    if (S_ISDIR(st.st_mode))
        return {true, std::strerror(EISDIR)};
    if (!S_ISREG(st.st_mode))
        return {true, "not a regular file"};
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
        return {true, std::strerror(errno)};
    return {true, {}};
}

}  // namespace ortavo::query
