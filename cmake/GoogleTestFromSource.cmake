# GoogleTest for a cross build that has no GoogleTest of its own (Windows under mingw-w64):
# built from Debian's source package with the project's compiler, and given the names that
# find_package(GTest) would give. ORTAVO_GTEST_SOURCE_DIR points elsewhere if needed.
set(ORTAVO_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree")
if(NOT EXISTS ${ORTAVO_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest source in ${ORTAVO_GTEST_SOURCE_DIR} (Debian: libgtest-dev)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${ORTAVO_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# Its headers count as the system's, as an installed GoogleTest's do: warnings from its macros
# belong to it, not to the tests that use them.
get_target_property(ortavo_gtest_includes gtest INTERFACE_INCLUDE_DIRECTORIES)
set_target_properties(gtest PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${ortavo_gtest_includes}")
if(NOT TARGET GTest::gtest_main)  # GoogleTest 1.11 and newer name them themselves
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
