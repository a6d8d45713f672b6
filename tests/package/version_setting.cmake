# Configures a scratch build folder with a release version of its own and checks where it lands:
# in the settings the program links, and on no compile line (so a new version rebuilds only the
# files that state it). A version that is not MAJOR.MINOR.PATCH stops the configure step.
#   cmake -DSOURCE_DIR=... -DSCRATCH_DIR=... -P version_setting.cmake
file(REMOVE_RECURSE ${SCRATCH_DIR})
set(options -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_SHELL=OFF -DQUORVEL_BUILD_TESTS=OFF
            -DQUORVEL_BUILD_BENCH=OFF -DQUORVEL_BUILD_SITE_TOOL=OFF)

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${SCRATCH_DIR}/good ${options} -DQUORVEL_VERSION=9.9.9
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configure with QUORVEL_VERSION=9.9.9 failed: ${errors}")
endif()
file(READ ${SCRATCH_DIR}/good/generated/quorvel_settings.cpp settings)
if(NOT settings MATCHES "const char version\\[\\] = \"9\\.9\\.9\";")
  message(FATAL_ERROR "the settings do not carry 9.9.9:\n${settings}")
endif()
file(READ ${SCRATCH_DIR}/good/compile_commands.json commands)
if(commands MATCHES "QUORVEL_VERSION")
  message(FATAL_ERROR "QUORVEL_VERSION is on a compile line, so a new version rebuilds the whole core")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${SCRATCH_DIR}/bad ${options} -DQUORVEL_VERSION=1.4
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(result EQUAL 0 OR NOT errors MATCHES "QUORVEL_VERSION must be MAJOR.MINOR.PATCH")
  message(FATAL_ERROR "QUORVEL_VERSION=1.4 was accepted: ${errors}")
endif()
file(REMOVE_RECURSE ${SCRATCH_DIR})
