#pragma once
// What the command-line tools print for --version.

#include <string>
#include <string_view>

namespace ortavo::tools {

// "ortavo-query 2.0 (commit f41aa62)", or "ortavo-query 2.0" when the commit is not known.
std::string VersionLine(std::string_view program);

}  // namespace ortavo::tools
