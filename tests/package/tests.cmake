# The Debian package, made by scripts/package from the program this build folder already holds and
# checked unpacked; only with the window built, since the package holds it.
if(NOT QUORVEL_BUILD_SHELL)
  return()
endif()

add_test(NAME package
         COMMAND /usr/bin/python3 -B ${CMAKE_CURRENT_LIST_DIR}/test_package.py
                 ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${QUORVEL_APP_ID} ${PROJECT_VERSION})
set_tests_properties(package PROPERTIES LABELS package TIMEOUT 600)
