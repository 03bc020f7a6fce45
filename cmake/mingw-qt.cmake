# The Qt for Windows that tools/windows-qt/build-qt builds into the user's cache, when it is
# there: the toolchains include this so that find_package(Qt6) finds it, with this machine's
# own Qt as its host tools (moc, rcc, uic). ORTAVO_WINDOWS_QT names another one.
if(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_ortavo_cache "$ENV{XDG_CACHE_HOME}")
else()
  set(_ortavo_cache "$ENV{HOME}/.cache")
endif()
set(ORTAVO_WINDOWS_QT "${_ortavo_cache}/ortavo-check/qt-${ORTAVO_WINDOWS_QT_ARCH}" CACHE PATH
    "The Qt for Windows that the window is built with (tools/windows-qt/build-qt)")
if(EXISTS "${ORTAVO_WINDOWS_QT}/lib/cmake/Qt6/Qt6Config.cmake")
  list(APPEND CMAKE_FIND_ROOT_PATH "${ORTAVO_WINDOWS_QT}")
  set(QT_HOST_PATH /usr)
  execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH
                  OUTPUT_VARIABLE _ortavo_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(QT_HOST_PATH_CMAKE_DIR "/usr/lib/${_ortavo_multiarch}/cmake")
endif()
