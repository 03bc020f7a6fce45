# Writes OUTPUT, the C++ source of BuildCommit(): the commit the build is made from, "-dirty"
# appended while tracked files differ from it, or nothing outside a git checkout of the
# source (a source archive, or no git). Run at every build; the file is written only when
# its text changes, so only a new commit or a newly changed tree recompiles it.
#
#   cmake -DSOURCE_DIR=DIR -DOUTPUT=FILE -P BuildCommit.cmake
cmake_minimum_required(VERSION 3.25)

function(git_output var)
  execute_process(COMMAND ${git} -C ${SOURCE_DIR} ${ARGN}
    OUTPUT_VARIABLE out ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed)
    set(out "")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

set(commit "")
find_program(git git)
if(git)
  # Only the source's own checkout counts, not one that merely holds the source folder.
  git_output(top rev-parse --show-toplevel)
  if(top)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(top AND top STREQUAL source)
    git_output(commit rev-parse --short HEAD)
    # No optional locks: a build must not take the index from a git command running beside it.
    git_output(changes --no-optional-locks status --porcelain --untracked-files=no)
    if(commit AND changes)
      string(APPEND commit "-dirty")
    endif()
  endif()
endif()

file(CONFIGURE OUTPUT "${OUTPUT}" @ONLY CONTENT [[
// Made by tools/version/BuildCommit.cmake at build time.
#include "tools/version/BuildCommit.h"

const char* ortavo::tools::BuildCommit() {
    return "@commit@";
}
]])
