# Installing the programs as Linux users expect, and packaging them as a
# Debian package with CPack.
include(GNUInstallDirs)

set(QZ_PACKAGE_MAINTAINER "QZ Tools Authors <qz-tools@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

# The date on the manual pages: that of SOURCE_DATE_EPOCH when it is set
# (string(TIMESTAMP) reads it), else that of the newest changelog entry.
set(qzChangelog ${PROJECT_SOURCE_DIR}/packaging/changelog.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qzChangelog})
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP QZ_MANUAL_DATE "%B %Y" UTC)
else()
  file(STRINGS ${qzChangelog} trailer REGEX "^ -- " LIMIT_COUNT 1)
  if(NOT trailer MATCHES "[0-9]+ ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9])")
    message(FATAL_ERROR "no date in the first entry of ${qzChangelog}")
  endif()
  set(year ${CMAKE_MATCH_2})
  set(abbreviations Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(months January February March April May June July August September October
      November December)
  list(FIND abbreviations ${CMAKE_MATCH_1} month)
  list(GET months ${month} month)
  set(QZ_MANUAL_DATE "${month} ${year}")
endif()

# Manual pages and changelog carry the version of project() and go into the
# package compressed, without a name or a time in the gzip header.
set(qzDocs ${CMAKE_CURRENT_BINARY_DIR}/docs)
configure_file(${qzChangelog} ${qzDocs}/changelog @ONLY)
set(qzCompressed ${qzDocs}/changelog.gz)
# The converters that qz_add_converter made (cmake/converters.cmake), in the
# order they were added.
get_property(qzPrograms GLOBAL PROPERTY QZ_CONVERTERS)
foreach(program IN LISTS qzPrograms)
  string(TOLOWER ${program} command)
  qz_configure_manual(${program} ${qzDocs}/${command}.1)
  list(APPEND qzCompressed ${qzDocs}/${command}.1.gz)
endforeach()
foreach(compressed IN LISTS qzCompressed)
  string(REGEX REPLACE "\\.gz$" "" plain ${compressed})
  add_custom_command(OUTPUT ${compressed} COMMAND gzip -9nc ${plain} > ${compressed}
                     DEPENDS ${plain} VERBATIM)
endforeach()
add_custom_target(qz_docs ALL DEPENDS ${qzCompressed})

install(TARGETS ${qzPrograms} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) also drops the sections that a program
# does not need at run time, as Debian's own packaging does.
foreach(program IN LISTS qzPrograms)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\")
  endif()")
endforeach()
foreach(program IN LISTS qzPrograms)
  string(TOLOWER ${program} command)
  # Lower-case commands are the habit here: q1to5 leads to Q1TO5, and
  # man Q1TO5 to the page of q1to5. Each link is made beside what it leads
  # to, so that it works in the build tree as it does where it is installed.
  file(CREATE_LINK ${program} ${CMAKE_CURRENT_BINARY_DIR}/${command} SYMBOLIC)
  file(CREATE_LINK ${command}.1.gz ${qzDocs}/${program}.1.gz SYMBOLIC)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${command} DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${qzDocs}/${command}.1.gz ${qzDocs}/${program}.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# The bash completion under each name of the commands, where bash-completion
# looks for a command's own: share/bash-completion/completions of the prefix
# (what pkg-config's completionsdir of bash-completion names for /usr; it
# also searches /usr/local/share and ~/.local/share).
set(qzCompletions ${CMAKE_CURRENT_BINARY_DIR}/completions)
# Every name of every converter, for the completion's complete command and
# its links (q1to5 is the file itself).
set(qzCommands ${qzPrograms})
list(TRANSFORM qzCommands TOLOWER)
set(qzCommandNames ${qzPrograms} ${qzCommands})
list(JOIN qzCommandNames " " QZ_COMMAND_NAMES)
configure_file(packaging/bash_completion.sh ${qzCompletions}/q1to5 @ONLY)
set(qzCompletionFiles ${qzCompletions}/q1to5)
foreach(name IN LISTS qzCommandNames)
  if(NOT name STREQUAL "q1to5")
    file(CREATE_LINK q1to5 ${qzCompletions}/${name} SYMBOLIC)
    list(APPEND qzCompletionFiles ${qzCompletions}/${name})
  endif()
endforeach()
install(FILES ${qzCompletionFiles}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)

set(qzDocDirectory ${CMAKE_INSTALL_DATAROOTDIR}/doc/qzconvert)
install(FILES ${qzDocs}/changelog.gz DESTINATION ${qzDocDirectory})
install(FILES LICENSE DESTINATION ${qzDocDirectory} RENAME copyright)

# The converters, one a line, for tests/checks/install_check.sh: the name
# and the template of the manual page.
set(qzProgramLines "")
foreach(program IN LISTS qzPrograms)
  get_target_property(template ${program} QZ_MANUAL)
  get_filename_component(template ${template} NAME)
  string(APPEND qzProgramLines "${program} ${template}\n")
endforeach()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/programs.txt "${qzProgramLines}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qzconvert)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "converters for the documents of an old word processor")
set(CPACK_PACKAGE_DESCRIPTION
    "Q1TO5 and Q5TO1 carry documents between the byte codings of versions 1 and
5.5 of the word processor; QZTOVP exports them as text for Ventura
Publisher. Each converts every file that a wild-card pattern matches.")
set(CPACK_PACKAGE_CONTACT ${QZ_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QZ_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# CPack counts a directory as 4 KiB and a symbolic link as the file it
# leads to; the script sets Installed-Size as dpkg counts it.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_installed_size.cmake)
include(CPack)
