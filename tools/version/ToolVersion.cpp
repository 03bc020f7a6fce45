/*
 * Builds the version line from the program name and ORTAVO_VERSION, adding the commit only when it
 * is known.
 */
#include "tools/version/ToolVersion.h"

#include "tools/version/BuildCommit.h"

namespace ortavo::tools {

std::string VersionLine(std::string_view program) {
    std::string line = std::string(program) + " " + ORTAVO_VERSION;
    if (const std::string_view commit = BuildCommit(); !commit.empty())
        line += " (commit " + std::string(commit) + ")";
    return line;
}

}  // namespace ortavo::tools
