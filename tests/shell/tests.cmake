# The shell's core (no window toolkit) on both platforms: the bridge's messages and their answers,
# page events, the posted-work queue, the navigation rules, the window requests' names, driven
# through a fake backend; and where the WebView2 backend looks for its runtime (pure code).
# Linux adds the page's paths and assets (their fixtures compress with the Brotli encoder, which
# the Windows build lacks); Windows adds the WebView2 backend's COM parts and, once the build has
# the window (cmake/shell_webview2.cmake), the window itself with a stand-in web view under wine.
if(NOT TARGET quorvel_shell_portable)
  include(${PROJECT_SOURCE_DIR}/cmake/shell_portable.cmake)
endif()
add_executable(test_shell ${CMAKE_CURRENT_LIST_DIR}/bridge_protocol_test.cpp ${CMAKE_CURRENT_LIST_DIR}/shell_core_test.cpp
                          ${CMAKE_CURRENT_LIST_DIR}/window_request_test.cpp
                          ${CMAKE_CURRENT_LIST_DIR}/web_view_runtime_test.cpp
                          ${PROJECT_SOURCE_DIR}/src/shell/webview2/web_view_runtime.cpp)
target_link_libraries(test_shell PRIVATE quorvel_shell_portable quorvel_core quorvel_test_support GTest::gtest_main)
target_compile_options(test_shell PRIVATE -Wno-missing-field-initializers)
if(WIN32)
  file(GLOB webview2_unit_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/webview2/*_test.cpp)
  target_sources(test_shell PRIVATE ${webview2_unit_tests} ${PROJECT_SOURCE_DIR}/src/shell/webview2/com_strings.cpp
                                    ${PROJECT_SOURCE_DIR}/src/shell/webview2/environment_options.cpp)
  target_compile_definitions(test_shell PRIVATE WINVER=0x0A00 _WIN32_WINNT=0x0A00)
  target_link_libraries(test_shell PRIVATE quorvel_windows_manifest ole32 uuid)
  if(TARGET quorvel_shell)
    include(${CMAKE_CURRENT_LIST_DIR}/webview2/tests.cmake)
  endif()
else()
  pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
  target_sources(test_shell PRIVATE ${CMAKE_CURRENT_LIST_DIR}/page_request_test.cpp)
  target_link_libraries(test_shell PRIVATE PkgConfig::BROTLIENC)
endif()
gtest_discover_tests(test_shell DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS shell)

# The page's side of the bridge, both web views' versions, in Debian's Chromium (the engine of
# WebView2) with the web view's channel stood in for. Uses the page tests' playwright-core.
if(QUORVEL_BUILD_SHELL AND NOT WIN32)
  find_program(QUORVEL_NODE node REQUIRED)
  add_executable(print_bridge_script ${CMAKE_CURRENT_LIST_DIR}/print_bridge_script.cpp)
  target_link_libraries(print_bridge_script PRIVATE quorvel_shell_portable)
  add_test(NAME bridge_script COMMAND ${QUORVEL_NODE} --test bridge_script.test.mjs
           WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
  set_tests_properties(bridge_script PROPERTIES LABELS page TIMEOUT 300 RUN_SERIAL TRUE
                       ENVIRONMENT QUORVEL_PRINT_BRIDGE_SCRIPT=$<TARGET_FILE:print_bridge_script>)
endif()
