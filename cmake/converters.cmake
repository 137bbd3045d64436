# qz_add_converter(NAME PROFILE profile MANUAL template [MANUAL_TEXTS file])
# makes the converter NAME (as the user types it, Q1TO5): its executable,
# built from the one main with the ConversionProfile `profile` (a
# programs/program_table.h entry), and its place in the list of converters
# (the global property QZ_CONVERTERS) that the install rules, the lower-case
# links, the manual pages, the bash completion, the tests' program paths and
# the install check's programs.txt are made from. The manual page is the
# template configured with MANUAL_TEXTS, a CMake file that sets the page's
# own wording, included first.
function(qz_add_converter name)
  cmake_parse_arguments(PARSE_ARGV 1 converter "" "PROFILE;MANUAL;MANUAL_TEXTS" "")
  if(NOT converter_PROFILE OR NOT converter_MANUAL)
    message(FATAL_ERROR "qz_add_converter(${name}) needs PROFILE and MANUAL")
  endif()
  get_filename_component(manual ${converter_MANUAL} ABSOLUTE)
  set(texts "")
  if(converter_MANUAL_TEXTS)
    get_filename_component(texts ${converter_MANUAL_TEXTS} ABSOLUTE)
  endif()
  add_executable(${name} programs/converter_main.cpp)
  target_compile_definitions(${name} PRIVATE QZ_PROFILE=${converter_PROFILE})
  target_link_libraries(${name} PRIVATE qz_programs qz_warnings)
  # Beside the lower-case link and where the tests look for it.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
                        QZ_MANUAL ${manual} QZ_MANUAL_TEXTS "${texts}")
  # The C++ runtime linked into the programs: loading libstdc++ at every
  # start took as long as the rest of a usage run. (The sanitizers need it
  # shared.)
  if(NOT QZ_SANITIZE AND NOT QZ_BUILD_FUZZERS)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  set_property(GLOBAL APPEND PROPERTY QZ_CONVERTERS ${name})
endfunction()

# The manual page of `program` into `page`: its template, with the page's
# own wording and the list of the other converters' pages (SEE ALSO).
function(qz_configure_manual program page)
  get_target_property(template ${program} QZ_MANUAL)
  get_target_property(texts ${program} QZ_MANUAL_TEXTS)
  if(texts)
    include(${texts})
  endif()
  string(TOLOWER ${program} QZ_COMMAND)
  string(TOLOWER "${QZ_EXTENSION}" QZ_LOWER_EXTENSION)
  set(QZ_PROGRAM ${program})
  get_property(converters GLOBAL PROPERTY QZ_CONVERTERS)
  list(REMOVE_ITEM converters ${program})
  list(TRANSFORM converters TOLOWER)
  list(TRANSFORM converters PREPEND ".BR ")
  list(TRANSFORM converters APPEND " (1)")
  list(JOIN converters ",\n" QZ_SEE_ALSO)
  configure_file(${template} ${page} @ONLY)
endfunction()
