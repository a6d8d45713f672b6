# The Windows build's tests, included by tests/CMakeLists.txt: which test sources it leaves out,
# and the test of the program's own resources. Every test program runs under wine (the
# toolchain's emulator) with the program's manifest, so it sees the same UTF-8 code page.
include(GoogleTest)

# Test sources (relative to tests/) that only POSIX can run, each "file|reason" (a ";" in a reason
# would split its entry). Everything else in tests/ is built and run on Windows too. An entry
# leaves this list when its Windows counterpart (a peer, a seam half) lands.
set(QUORVEL_POSIX_ONLY_TESTS
  # Test support: the Windows build has its own peers (support/fake_discord_pipe.cpp; HTTPS
  # servers run by the host's peer, support/https_server_remote.cpp).
  "support/https_server.cpp|the loopback HTTPS peer is OpenSSL on POSIX sockets"
  "support/fake_discord.cpp|Discord's peer on a Unix stream socket"
  "update/self_update_test.cpp|keys and signatures made by the minisign program at test time, AppImages, POSIX file modes and the desktop's handler"
  "presence/discord_faults_test.cpp|faults played by the Unix-socket Discord"
  "presence/presence_updates_test.cpp|the Unix-socket Discord, found through setenv'd folders"
  "http/test_certificates_test.cpp|the test CA is the host peer's there (tests/http/peer), not the test program's"
  # What only POSIX has.
  "installer/full_disk_test.cpp|a full tmpfs mounted in a private mount namespace"
  "installer/progress_bar_terminal_test.cpp|the bar on a pseudo-terminal"
  "instances/config_kill_test.cpp|a writer killed by a POSIX signal inside its write"
  "platform/process_test.cpp|the signal dispositions and mask a POSIX child inherits"
  "presence/ipc_endpoints_test.cpp|the folders where Discord's Unix sockets are looked for"
  "presence/presence_client_test.cpp|Unix-socket peers written in the test"
  "update/minisign_test.cpp|keys and signatures made by the minisign program"
  "update/update_manifest_test.cpp|signatures made by the minisign program"
)

# Sets `out_var` to the given test sources (absolute, or relative to tests/) minus the
# POSIX-only ones.
function(quorvel_windows_test_sources out_var)
  set(posix_only)
  foreach(entry IN LISTS QUORVEL_POSIX_ONLY_TESTS)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 file)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/tests/${file})
      message(FATAL_ERROR "cmake/windows_tests.cmake lists tests/${file}, which is gone; update the list")
    endif()
    list(APPEND posix_only ${file})
  endforeach()
  set(kept)
  foreach(source IN LISTS ARGN)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR}/tests OUTPUT_VARIABLE absolute)
    cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY ${PROJECT_SOURCE_DIR}/tests OUTPUT_VARIABLE relative)
    if(NOT relative IN_LIST posix_only)
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${out_var} ${kept} PARENT_SCOPE)
endfunction()

# The test programs whose HTTPS servers the host's peer runs (tests/http/peer), so each runs
# through with-https-peer.
set(QUORVEL_WINDOWS_HTTPS_PEER_TESTS installer instances profile)

# The test programs that point the prefix's Documents folder at a folder of their own (one
# registry value for the whole prefix), so their tests run one at a time.
set(QUORVEL_WINDOWS_DOCUMENTS_TESTS instances)

# The test programs whose tests play Discord on its own pipe names (the client opens the fixed
# discord-ipc-N pipes, one namespace for a whole prefix), so their tests run one at a time.
set(QUORVEL_WINDOWS_DISCORD_PIPE_TESTS installer)

# The program's resources, read back through the system's own calls.
add_executable(test_windows ${PROJECT_SOURCE_DIR}/tests/windows_resources/resources_test.cpp)
target_compile_definitions(test_windows PRIVATE QUORVEL_VERSION="${QUORVEL_VERSION}")
target_link_libraries(test_windows PRIVATE quorvel_windows_resources GTest::gtest_main version)
gtest_discover_tests(test_windows DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 300 LABELS "windows")

# The installer, made by scripts/package --windows from this build folder's program and run under
# wine in a fresh prefix of its own; its stand-in plays a running launcher and the WebView2
# runtime's bootstrapper.
add_executable(quorvel_installer_stand_in ${PROJECT_SOURCE_DIR}/tests/package/children/installer_stand_in.cpp)
add_test(NAME windows_installer
         COMMAND /usr/bin/python3 -B ${PROJECT_SOURCE_DIR}/tests/package/test_windows_installer.py
                 ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${QUORVEL_VERSION} $<TARGET_FILE:quorvel_installer_stand_in>)
# Both tests below package this build folder's program (scripts/package --windows builds it there
# first), so they take turns.
set_tests_properties(windows_installer PROPERTIES LABELS package TIMEOUT 600 RESOURCE_LOCK windows_packaging)

# The self-update end to end: the update check of a build of this tree (the window left out) reads a
# loopback manifest, downloads and verifies a signed installer of a newer version, made by
# scripts/package --windows in a build folder of its own, and starts it passively under wine in a
# fresh prefix; then the uninstall.
add_executable(quorvel_update_driver ${PROJECT_SOURCE_DIR}/tests/update/children/update_driver.cpp)
target_link_libraries(quorvel_update_driver PRIVATE quorvel_core quorvel_test_support quorvel_windows_manifest)
add_test(NAME windows_self_update
         COMMAND /usr/bin/python3 -B ${PROJECT_SOURCE_DIR}/tests/package/test_windows_self_update.py
                 ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${QUORVEL_VERSION} $<TARGET_FILE:quorvel_installer_stand_in>
                 $<TARGET_FILE:quorvel_update_driver>)
set_tests_properties(windows_self_update PROPERTIES LABELS "update;package" TIMEOUT 600
                     RESOURCE_LOCK windows_packaging)
