# Checks that the CMake version that CMakeLists.txt requires is no older
# than the one that added each of the newer features the build and the
# README's commands use, as the running CMake's own documentation dates
# them: the "versionadded" right under the feature, or the release notes
# that announce it. Without the documentation (cmake-data's Help) it says so
# and passes.
#   cmake -DSOURCE_DIR=<source tree> -P cmake_minimum_check.cmake
cmake_minimum_required(VERSION 3.22)

file(STRINGS ${SOURCE_DIR}/CMakeLists.txt line REGEX "^cmake_minimum_required" LIMIT_COUNT 1)
if(NOT line MATCHES "VERSION ([0-9.]+)")
  message(FATAL_ERROR "no cmake_minimum_required in ${SOURCE_DIR}/CMakeLists.txt")
endif()
set(required ${CMAKE_MATCH_1})

# Each row: the documentation, the text that names the feature there, and
# what uses it. A release note names its version in its file name.
set(features
    "Modules/GoogleTest.cmake|``TEST_FILTER expr``|gtest_discover_tests(TEST_FILTER), tests/CMakeLists.txt"
    "Help/command/file.rst|``FILE_PERMISSIONS <permissions>...``|file(GENERATE FILE_PERMISSIONS), tests/CMakeLists.txt"
    "Help/command/execute_process.rst|``COMMAND_ERROR_IS_FATAL <ANY|LAST>``|execute_process(COMMAND_ERROR_IS_FATAL), cmake/deb_installed_size.cmake"
    "Modules/CPack.cmake|.. variable:: CPACK_POST_BUILD_SCRIPTS|CPACK_POST_BUILD_SCRIPTS, cmake/install.cmake"
    "Help/command/FIND_XXX.txt|``REQUIRED``|find_program(REQUIRED), cmake/cross.cmake"
    "Help/release/3.20.rst|gained a :option:`--test-dir <ctest --test-dir>`|ctest --test-dir, the README's test command"
    "Help/release/3.15.rst|command gained a new ``--install`` option|cmake --install, the README's install")

set(newest 0)
foreach(row IN LISTS features)
  # The feature's text may hold "|": the file is the first field, what uses
  # it the last.
  string(REGEX MATCH "^([^|]*)\\|(.*)\\|([^|]*)$" fields "${row}")
  set(file ${CMAKE_ROOT}/${CMAKE_MATCH_1})
  set(feature "${CMAKE_MATCH_2}")
  set(use "${CMAKE_MATCH_3}")
  if(NOT EXISTS ${file})
    message(STATUS "not checked: ${use} (no ${file})")
    continue()
  endif()
  file(READ ${file} text)
  string(FIND "${text}" "${feature}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} does not name ${feature} (${use})")
  endif()
  if(file MATCHES "/release/([0-9.]+)\\.rst$")
    set(version ${CMAKE_MATCH_1})
  else()
    # The versionadded within the three lines after the feature's.
    string(SUBSTRING "${text}" ${at} 600 after)
    if(NOT after MATCHES "^[^\n]*\n([^\n]*\n)?([^\n]*\n)?[ ]*\\.\\. versionadded:: ([0-9.]+)")
      message(FATAL_ERROR "${file}: no versionadded under ${feature} (${use})")
    endif()
    set(version ${CMAKE_MATCH_3})
  endif()
  message(STATUS "${version}: ${use}")
  if(version VERSION_GREATER newest)
    set(newest ${version})
  endif()
endforeach()
if(required VERSION_LESS newest)
  message(FATAL_ERROR "CMakeLists.txt requires CMake ${required}, but the build uses what CMake "
                      "${newest} added")
endif()
message(STATUS "CMake ${required} has every feature checked (the newest from ${newest})")
