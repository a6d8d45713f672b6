# The WebView2 window under wine. Wine has no WebView2 runtime, so a stand-in web view
# (stand_in_web_view.cpp) is built as WebView2Loader.dll beside the test program; the real window
# loads it as it would the real loader, and runs under Xvfb. The stand-in's bases come from the
# declarations the window uses (make_fakes.py). Its first start fails on purpose: the window must
# try once more, as the vendor's loader does.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(QUORVEL_XVFB_RUN xvfb-run REQUIRED)

set(stand_in_dir ${CMAKE_CURRENT_BINARY_DIR}/shell_webview2)
set(fakes ${stand_in_dir}/fake_interfaces.hpp)
add_custom_command(
  OUTPUT ${fakes}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_fakes.py
          ${PROJECT_SOURCE_DIR}/src/shell/webview2/webview2_api.hpp ${fakes}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_fakes.py ${PROJECT_SOURCE_DIR}/src/shell/webview2/webview2_api.hpp
  VERBATIM)

add_library(webview2_stand_in SHARED ${CMAKE_CURRENT_LIST_DIR}/stand_in_web_view.cpp ${fakes})
target_include_directories(webview2_stand_in PRIVATE ${stand_in_dir} ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(webview2_stand_in PRIVATE QUORVEL_APP_ID="${QUORVEL_APP_ID}")
target_link_libraries(webview2_stand_in PRIVATE ole32 uuid)
target_link_options(webview2_stand_in PRIVATE -static)
set_target_properties(webview2_stand_in PROPERTIES OUTPUT_NAME WebView2Loader PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${stand_in_dir})

# The built-in page, compressed as the program's own.
quorvel_page_source(page_source test_shell_webview2 "${QUORVEL_CONTENT_HOST}")

add_executable(test_shell_webview2 ${CMAKE_CURRENT_LIST_DIR}/shell_under_stand_in.cpp ${page_source})
target_link_libraries(test_shell_webview2 PRIVATE quorvel_shell quorvel_settings quorvel_core)
set_target_properties(test_shell_webview2 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${stand_in_dir})
add_dependencies(test_shell_webview2 webview2_stand_in)

add_test(NAME shell_webview2
         COMMAND ${QUORVEL_XVFB_RUN} -a ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:test_shell_webview2>)
set_tests_properties(shell_webview2 PROPERTIES LABELS shell TIMEOUT 300 FAIL_REGULAR_EXPRESSION "FAIL"
                                     PASS_REGULAR_EXPRESSION "ok   a failed first start")

# The same window without a loader beside it, with the environment naming a browser folder (the
# stand-in again, as the runtime's own library at <folder>\EBWebView\x64\), a data folder and
# browser arguments: the window starts the runtime's entry point with them, as the vendor's
# loader would.
set(runtime_dir ${CMAKE_CURRENT_BINARY_DIR}/shell_webview2_runtime)
add_custom_command(
  TARGET test_shell_webview2 POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${runtime_dir}/runtime/EBWebView/x64
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:test_shell_webview2> ${runtime_dir}/
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:webview2_stand_in>
          ${runtime_dir}/runtime/EBWebView/x64/EmbeddedBrowserWebView.dll
  VERBATIM)
string(REPLACE "/" "\\" browser_folder "Z:${runtime_dir}/runtime")
add_test(NAME shell_webview2_browser_folder
         COMMAND ${QUORVEL_XVFB_RUN} -a ${CMAKE_CROSSCOMPILING_EMULATOR} ${runtime_dir}/test_shell_webview2.exe)
set_tests_properties(
  shell_webview2_browser_folder
  PROPERTIES LABELS shell TIMEOUT 300 FAIL_REGULAR_EXPRESSION "FAIL" PASS_REGULAR_EXPRESSION "ok   a failed first start"
             ENVIRONMENT
             "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=${browser_folder};WEBVIEW2_USER_DATA_FOLDER=C:\\Datos de prueba\\WebView2;WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=--lang=es --disable-gpu")
