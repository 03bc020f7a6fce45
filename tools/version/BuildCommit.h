#pragma once
// The commit the build was made from, e.g. "f41aa62" or "f41aa62-dirty"; empty when the
// build did not know it. Its source is written at build time (BuildCommit.cmake).

namespace ortavo::tools {

const char* BuildCommit();

}  // namespace ortavo::tools
