# The include check of the layers (layer_includes.cmake) run on small trees,
# each holding one file with one include: it must pass or fail as the table
# says, and a failure must name the file.
#   cmake -DCHECK=<layer_includes.cmake> -DSCRATCH=<directory> -P layer_includes_test.cmake
# Each row: file | its include line | pass or fail
cmake_minimum_required(VERSION 3.22)

set(cases [[
platform/a.cpp|#include <unistd.h>|pass
platform/a.h|#include "platform/files.h"|pass
run/a.cpp|#include "platform/files.h"|pass
run/a.cpp|#include <cstdint>|pass
prompt/a.cpp|#include "run/run_messages.h"|pass
ventura/a.cpp|#include "prompt/file_name_prompt.h"|pass
versionmaps/a.cpp|#include <immintrin.h>|pass
programs/a.h|#include "versionmaps/version_profiles.h"|pass
programs/a.cpp|#include "ventura/qztovp_profile.h"|pass
run/a.cpp|#include <unistd.h>|fail
run/a.h|#include <sys/stat.h>|fail
ventura/a.cpp|#  include <termios.h>|fail
versionmaps/a.cpp|#include <getopt.h>|fail
prompt/sub/a.h|#include <poll.h>|fail
run/a.cpp|#include <string.h>|fail
platform/a.cpp|#include "run/run_messages.h"|fail
run/a.cpp|#include "prompt/line_editor.h"|fail
run/a.cpp|#include "versionmaps/byte_map.h"|fail
prompt/a.cpp|#include "ventura/qztovp_profile.h"|fail
versionmaps/a.cpp|#include "ventura/ventura_code_table.h"|fail
ventura/a.cpp|#include "versionmaps/byte_map.h"|fail
versionmaps/a.cpp|#include "prompt/line_editor.h"|fail
programs/a.cpp|#include <unistd.h>|fail
versionmaps/a.cpp|#include "programs/program_table.h"|fail
ventura/a.h|#include "programs/program_table.h"|fail
run/a.cpp|#include "programs/run_program.h"|fail
run/a.cpp|#include "console.h"|fail
run/a.cpp|#include "tests/fake_system.h"|fail
]])

string(REPLACE "\n" ";" rows "${cases}")
set(wrong "")
foreach(row IN LISTS rows)
  if(row STREQUAL "")
    continue()
  endif()
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 file)
  list(GET fields 1 include)
  list(GET fields 2 expected)
  file(REMOVE_RECURSE ${SCRATCH})
  file(WRITE ${SCRATCH}/${file} "// a planted file\n${include}\n\nint planted = 0;\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SCRATCH} -P ${CHECK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status EQUAL 0)
    set(outcome pass)
  else()
    set(outcome fail)
  endif()
  if(NOT outcome STREQUAL expected)
    list(APPEND wrong "${file} with ${include}: ${outcome}ed, should ${expected}\n${output}")
  elseif(outcome STREQUAL "fail" AND NOT output MATCHES "${file}: ")
    list(APPEND wrong "${file} with ${include}: the failure does not name the file\n${output}")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})

if(wrong)
  list(JOIN wrong "\n" report)
  message(FATAL_ERROR "${report}")
endif()
