# One Qt Test suite of real widgets, the same on both systems:
#
#   ortavo_gui_test(NAME name TIMEOUT seconds SOURCES file... [LIBRARIES target...]
#                   [LABELS label...] [ENVIRONMENT VAR=value...])
#
# builds the program (with moc) against the window, Qt Test and the warnings, and runs it as
# the test of the same name. A modal box or dialog that a failed check leaves open must fail
# the run, not hang it: hence the time-out on every suite.
#
# On Linux it runs on the offscreen platform with a private runtime folder. Under Wine it runs
# on Qt's windows platform, one window program at a time: when several start together in the
# prefix, one of them now and then never gets going (seen with three and more) and runs into
# its time-out.
#
# ORTAVO_TEST_RUNTIME_DIR is that runtime folder, for the tests that start the program some
# other way.

find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

# Qt wants a private runtime folder; without one it warns on every start.
set(ORTAVO_TEST_RUNTIME_DIR ${PROJECT_BINARY_DIR}/tests/xdg-runtime)
if(NOT WIN32)
  file(MAKE_DIRECTORY ${ORTAVO_TEST_RUNTIME_DIR})
  file(CHMOD ${ORTAVO_TEST_RUNTIME_DIR} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endif()

function(ortavo_gui_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;TIMEOUT" "SOURCES;LIBRARIES;LABELS;ENVIRONMENT")
  if(NOT arg_NAME OR NOT arg_TIMEOUT OR NOT arg_SOURCES OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ortavo_gui_test(NAME name TIMEOUT seconds SOURCES file... "
                        "[LIBRARIES ...] [LABELS ...] [ENVIRONMENT ...]), got: ${ARGV}")
  endif()
  add_executable(${arg_NAME} ${arg_SOURCES})
  set_target_properties(${arg_NAME} PROPERTIES AUTOMOC ON)
  target_link_libraries(${arg_NAME} PRIVATE ortavo_app Qt6::Test ${arg_LIBRARIES} ortavo_warnings)
  add_test(NAME ${arg_NAME} COMMAND ${arg_NAME})
  set_tests_properties(${arg_NAME} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  if(arg_LABELS)
    set_tests_properties(${arg_NAME} PROPERTIES LABELS "${arg_LABELS}")
  endif()
  if(WIN32)
    set_tests_properties(${arg_NAME} PROPERTIES RESOURCE_LOCK wine_windows)
    set(environment ${arg_ENVIRONMENT})
  else()
    set(environment QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${ORTAVO_TEST_RUNTIME_DIR}
      ${arg_ENVIRONMENT})
  endif()
  if(environment)
    set_tests_properties(${arg_NAME} PROPERTIES ENVIRONMENT "${environment}")
  endif()
endfunction()
