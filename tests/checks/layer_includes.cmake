# Fails when a production source includes what its layer may not use:
#   platform/     platform/ and any system header
#   run/          run/, platform/
#   prompt/       prompt/, run/, platform/
#   versionmaps/  versionmaps/, run/, platform/
#   ventura/      ventura/, prompt/, run/, platform/
#   programs/     every layer: the list of the programs and their main
# The version maps and the Ventura exporter never include each other, and
# outside platform/ only the C++ standard library's headers (and the
# compiler's vector intrinsics) are included in angle brackets: POSIX and
# Linux headers belong to the platform alone.
#   cmake -DSOURCE_DIR=<tree> -P layer_includes.cmake
cmake_minimum_required(VERSION 3.22)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(layers platform run prompt versionmaps ventura programs)
set(platform_uses platform)
set(run_uses run platform)
set(prompt_uses prompt run platform)
set(versionmaps_uses versionmaps run platform)
set(ventura_uses ventura prompt run platform)
set(programs_uses programs versionmaps ventura prompt run platform)

# The headers of the C++17 standard library, the C ones in their <c...> form.
set(standardHeaders
  algorithm any array atomic bitset cassert cctype cerrno cfenv cfloat charconv chrono
  cinttypes climits clocale cmath codecvt complex condition_variable csetjmp csignal
  cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque
  exception execution filesystem forward_list fstream functional future initializer_list
  iomanip ios iosfwd iostream istream iterator limits list locale map memory
  memory_resource mutex new numeric optional ostream queue random ratio regex
  scoped_allocator set shared_mutex sstream stack stdexcept streambuf string string_view
  system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set
  utility valarray variant vector)
# Vector instructions of the processor, which the byte tables use where
# the machine has them; not a service of the system.
set(intrinsicHeaders emmintrin.h immintrin.h)

set(violations "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
        list(APPEND violations "${source}: an include it cannot read: ${line}")
        continue()
      endif()
      set(header ${CMAKE_MATCH_2})
      if(CMAKE_MATCH_1 STREQUAL "<")
        if(layer STREQUAL "platform" OR header IN_LIST standardHeaders
           OR header IN_LIST intrinsicHeaders)
          continue()
        endif()
        list(APPEND violations "${source}: system header <${header}> outside platform/")
        continue()
      endif()
      string(REGEX MATCH "^[^/]*" folder "${header}")
      if(NOT header MATCHES "/" OR NOT folder IN_LIST layers)
        list(APPEND violations "${source}: \"${header}\" names no layer's folder")
      elseif(NOT folder IN_LIST ${layer}_uses)
        list(APPEND violations "${source}: \"${header}\" is in ${folder}/, which ${layer}/ may not use")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n" report)
  message(FATAL_ERROR "Includes across the layers:\n${report}")
endif()
