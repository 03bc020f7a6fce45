#include "SettingsPath.h"

#include "Exception.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ortavo {
namespace {

std::string ReadProgramLink() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            throw Exception(std::string("Cannot find the program file: ") + std::strerror(errno));
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

// A program file replaced while it runs (rebuilt, updated) shows as "path (deleted)"; the
// settings belong beside the path it was started under.
std::string WithoutDeletedMark(std::string path) {
    static constexpr std::string_view mark = " (deleted)";
    struct stat st;
    if (path.size() > mark.size() && path.ends_with(mark) && lstat(path.c_str(), &st) != 0)
        path.resize(path.size() - mark.size());
    return path;
}

}  // namespace

std::string SettingsPathFor(std::string_view programPath) {
    const std::size_t slash = programPath.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t period = programPath.rfind('.');
    const bool hasExtension = period != std::string_view::npos && period >= nameStart;
    std::string path(programPath.substr(0, hasExtension ? period : programPath.size()));
    path += ".INI";
    return path;
}

std::string SettingsFilePath() { return SettingsPathFor(WithoutDeletedMark(ReadProgramLink())); }

}  // namespace ortavo
