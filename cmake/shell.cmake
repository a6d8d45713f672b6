# The GTK/WebKit window and main(): the only code that knows the window toolkit.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
include(${CMAKE_CURRENT_LIST_DIR}/shell_portable.cmake)

# The GTK backend (src/shell/gtk/) on the shell's core; src/shell/webview2/ is the Windows
# backend's (cmake/shell_webview2.cmake).
# The window icon's drawing (src/shell/window_icon.cpp) is shared with the icon makers.
file(GLOB shell_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/gtk/*.cpp)
list(APPEND shell_sources ${CMAKE_SOURCE_DIR}/src/shell/window_icon.cpp)
add_library(quorvel_shell OBJECT ${shell_sources})
target_include_directories(quorvel_shell PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(quorvel_shell PUBLIC quorvel_shell_portable quorvel_core PkgConfig::GTK3 PkgConfig::WEBKITGTK)
if(QUORVEL_DEV_SERVER)
  target_compile_definitions(quorvel_shell PRIVATE QUORVEL_DEV_SERVER=1)
  target_compile_definitions(quorvel_shell_portable PRIVATE QUORVEL_DEV_SERVER=1)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/launcher_program.cmake)
quorvel_launcher(quorvel-launcher quorvel_settings "${QUORVEL_CONTENT_HOST}")

# The same program against a content server on loopback, for the window tests: they make the CA
# file and run the server on this port.
# It trusts an update key made here once (no password), so the window tests can sign packages.
set(loopback_update_key ${CMAKE_BINARY_DIR}/loopback-update-key)
if(NOT EXISTS ${loopback_update_key}/key.pub)
  find_program(MINISIGN_EXECUTABLE minisign REQUIRED)
  file(MAKE_DIRECTORY ${loopback_update_key})
  execute_process(COMMAND ${MINISIGN_EXECUTABLE} -G -W -p ${loopback_update_key}/key.pub -s ${loopback_update_key}/key.sec
                  INPUT_FILE /dev/null OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endif()
# base64 of the key file's text, as QUORVEL_UPDATER_PUBKEY takes it.
execute_process(COMMAND base64 -w0 ${loopback_update_key}/key.pub OUTPUT_VARIABLE loopback_public_key
                COMMAND_ERROR_IS_FATAL ANY)
quorvel_settings(quorvel_settings_loopback "localhost:47813" "${CMAKE_BINARY_DIR}/loopback-ca/ca.pem"
                 "${loopback_public_key}")
quorvel_launcher(quorvel-launcher-loopback quorvel_settings_loopback "localhost:47813")
