# Makes a locale for the tests in the build tree: cmake -DLOCALES=<dir>
# -DNAME=de_DE -DCHARMAP=ISO-8859-1 -P make_locale.cmake. localedef compiles
# it from the C library's locale sources (the package locales on Debian);
# without them the build goes on and the tests that need it say so.
set(output ${LOCALES}/${NAME}.${CHARMAP})
execute_process(COMMAND localedef --inputfile=${NAME} --charmap=${CHARMAP} ${output}
                RESULT_VARIABLE result OUTPUT_VARIABLE messages ERROR_VARIABLE messages)
# localedef also ends with status 1 after mere warnings; what it wrote counts.
if(NOT EXISTS ${output}/LC_CTYPE)
  message(WARNING "The tests' locale ${NAME}.${CHARMAP} could not be made (localedef: "
          "${result} ${messages}); the tests that need it will be skipped. Install the "
          "package locales, which holds the sources, and build again.")
endif()
