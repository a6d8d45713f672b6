# The shell's portable parts (no window toolkit): the bridge's messages, the page's paths and
# assets, the window requests' names, where the web view runtime is looked for.
# On Windows (under wine): the WebView2 window itself with a stand-in web view, once the build has
# the window (cmake/shell_webview2.cmake); no real web view runs here. The Linux tests' fixtures
# compress with the Brotli encoder, which the Windows build lacks.
if(WIN32)
  if(TARGET quorvel_shell)
    include(${CMAKE_CURRENT_LIST_DIR}/webview2/tests.cmake)
  endif()
  return()
endif()
if(NOT TARGET quorvel_shell_portable)
  include(${PROJECT_SOURCE_DIR}/cmake/shell_portable.cmake)
endif()
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
add_executable(test_shell ${CMAKE_CURRENT_LIST_DIR}/bridge_protocol_test.cpp ${CMAKE_CURRENT_LIST_DIR}/page_request_test.cpp
                          ${CMAKE_CURRENT_LIST_DIR}/window_request_test.cpp
                          ${CMAKE_CURRENT_LIST_DIR}/web_view_runtime_test.cpp)
target_link_libraries(test_shell PRIVATE quorvel_shell_portable PkgConfig::BROTLIENC GTest::gtest_main)
target_compile_options(test_shell PRIVATE -Wno-missing-field-initializers)
gtest_discover_tests(test_shell DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS shell)

# The page's side of the bridge, both web views' versions, in Debian's Chromium (the engine of
# WebView2) with the web view's channel stood in for. Uses the page tests' playwright-core.
if(QUORVEL_BUILD_SHELL)
  find_program(QUORVEL_NODE node REQUIRED)
  add_executable(print_bridge_script ${CMAKE_CURRENT_LIST_DIR}/print_bridge_script.cpp)
  target_link_libraries(print_bridge_script PRIVATE quorvel_shell_portable)
  add_test(NAME bridge_script COMMAND ${QUORVEL_NODE} --test bridge_script.test.mjs
           WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(bridge_script PROPERTIES LABELS page TIMEOUT 300 RUN_SERIAL TRUE
                       ENVIRONMENT QUORVEL_PRINT_BRIDGE_SCRIPT=$<TARGET_FILE:print_bridge_script>)
endif()
