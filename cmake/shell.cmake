# The GTK/WebKit window and main(): the only code that knows the window toolkit.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
find_program(BROTLI_EXECUTABLE brotli REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/shell_portable.cmake)

# src/shell/webview2/ is the Windows window's (cmake/shell_webview2.cmake).
file(GLOB shell_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/*.cpp)
list(REMOVE_ITEM shell_sources ${QUORVEL_SHELL_PORTABLE_SOURCES})
add_library(quorvel_shell OBJECT ${shell_sources})
target_include_directories(quorvel_shell PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(quorvel_shell PUBLIC quorvel_shell_portable quorvel_core PkgConfig::GTK3 PkgConfig::WEBKITGTK)
if(QUORVEL_DEV_SERVER)
  target_compile_definitions(quorvel_shell PRIVATE QUORVEL_DEV_SERVER=1)
  target_compile_definitions(quorvel_shell_portable PRIVATE QUORVEL_DEV_SERVER=1)
endif()

# The page's files; a build can point elsewhere with -DQUORVEL_PAGE_DIR=<folder>.
if(NOT DEFINED QUORVEL_PAGE_DIR)
  set(QUORVEL_PAGE_DIR ${CMAKE_SOURCE_DIR}/page)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/page_assets.cmake)
set(page_files)
foreach(asset ${QUORVEL_PAGE_ASSETS})
  string(REPLACE "|" ";" fields "${asset}")
  list(GET fields 0 file)
  list(APPEND page_files ${QUORVEL_PAGE_DIR}/${file})
endforeach()

# One program: the shell, quorvel_core, a settings library, and the page compressed with the
# content host that settings library names. It lands at the top of the build folder.
function(quorvel_launcher target settings_target content_host)
  set(page_source ${CMAKE_BINARY_DIR}/generated/${target}-page.cpp)
  add_custom_command(
    OUTPUT ${page_source}
    COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${QUORVEL_PAGE_DIR} -DCONTENT_HOST=${content_host}
            -DBROTLI=${BROTLI_EXECUTABLE} -DWORK_DIR=${CMAKE_BINARY_DIR}/generated/${target}-page
            -DOUTPUT=${page_source} -P ${CMAKE_SOURCE_DIR}/cmake/embed_page.cmake
    DEPENDS ${page_files} ${CMAKE_SOURCE_DIR}/cmake/embed_page.cmake ${CMAKE_SOURCE_DIR}/cmake/page_assets.cmake
    COMMENT "Compressing the page for ${target}"
    VERBATIM)
  add_executable(${target} ${CMAKE_SOURCE_DIR}/src/app/main.cpp ${page_source})
  target_link_libraries(${target} PRIVATE quorvel_shell ${settings_target} quorvel_core)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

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
