# Installing the programs as Linux users expect, and packaging them as a
# Debian package with CPack.
include(GNUInstallDirs)

set(QZ_PACKAGE_MAINTAINER "QZ Tools Authors <qz-tools@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(qzPrograms Q1TO5 Q5TO1 QZTOVP)
install(TARGETS ${qzPrograms} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/links)
foreach(program IN LISTS qzPrograms)
  string(TOLOWER ${program} command)
  # Lower-case commands are the habit here: q1to5 leads to Q1TO5.
  file(CREATE_LINK ${program} ${CMAKE_CURRENT_BINARY_DIR}/links/${command} SYMBOLIC)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/links/${command} DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES man/${command}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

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
include(CPack)
