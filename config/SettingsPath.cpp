#include "config/SettingsPath.h"

#include "base/ProgramPath.h"

namespace ortavo {
namespace {

#ifdef _WIN32
constexpr std::string_view kFolderSeparators = "\\/:";
#else
constexpr std::string_view kFolderSeparators = "/";
#endif

}  // namespace

std::string SettingsPathFor(std::string_view programPath) {
    const std::size_t separator = programPath.find_last_of(kFolderSeparators);
    const std::size_t nameStart = separator == std::string_view::npos ? 0 : separator + 1;
    const std::size_t period = programPath.rfind('.');
    const bool hasExtension = period != std::string_view::npos && period >= nameStart;
    std::string path(programPath.substr(0, hasExtension ? period : programPath.size()));
    path += ".INI";
    return path;
}

std::string SettingsFilePath() {
    return SettingsPathFor(ProgramPath());
}

}  // namespace ortavo
