# The shell's core, which knows no window toolkit (src/shell/core/): the bridge's messages, their
# dispatch and the page-side script, page events, the posted-work queue, the update check's flow,
# the navigation rules and the program's end, the page's assets and the paths they are served at,
# the names of the window requests. Both backends (src/shell/gtk/, src/shell/webview2/) build on
# it, and its tests run on both platforms. Needs the Brotli decoder (target PkgConfig::BROTLIDEC).
# A static library, so that its objects reach the programs through the window's object library;
# the floors it builds on (runtime, update) are quorvel_core's, linked after it.
if(NOT TARGET PkgConfig::BROTLIDEC)
  pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
endif()
file(GLOB shell_core_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/core/*.cpp)
add_library(quorvel_shell_portable STATIC ${shell_core_sources})
target_include_directories(quorvel_shell_portable PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(quorvel_shell_portable PUBLIC quorvel_core nlohmann_json::nlohmann_json PkgConfig::BROTLIDEC)
