# A release's version set at configure time reaches the settings and no compile line.
add_test(NAME version_setting
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DSCRATCH_DIR=${CMAKE_BINARY_DIR}/version-setting
                 -P ${CMAKE_CURRENT_LIST_DIR}/version_setting.cmake)
set_tests_properties(version_setting PROPERTIES LABELS release TIMEOUT 300)

# The Debian package, made by scripts/package from the program this build folder already holds and
# checked unpacked; only with the window built, since the package holds it.
if(NOT QUORVEL_BUILD_SHELL)
  return()
endif()

add_test(NAME package
         COMMAND /usr/bin/python3 -B ${CMAKE_CURRENT_LIST_DIR}/test_package.py
                 ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${QUORVEL_APP_ID} ${QUORVEL_VERSION})
set_tests_properties(package PROPERTIES LABELS package TIMEOUT 600)
