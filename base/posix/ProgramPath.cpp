#include "base/ProgramPath.h"

#include "base/Exception.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ortavo {
namespace {

std::string ReadProgramLink(const std::filesystem::path& link) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            throw Exception(std::string("Cannot find the program file: ") + std::strerror(errno));
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::string ProgramPath() {
    return ProgramPath(TSystemRoots{});
}

// A program file replaced while it runs (rebuilt, updated) shows as "path (deleted)"; its
// settings still belong beside the path it was started under. A file whose own name ends so
// keeps it.
std::string ProgramPath(const TSystemRoots& roots) {
    static constexpr std::string_view mark = " (deleted)";
    std::string path = ReadProgramLink(roots.proc / "self" / "exe");
    struct stat st;
    if (path.size() > mark.size() && path.ends_with(mark) && ::lstat(path.c_str(), &st) != 0)
        path.resize(path.size() - mark.size());
    return path;
}

}  // namespace ortavo
