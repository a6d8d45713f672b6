# The shell's parts that know no window toolkit: the bridge's messages and page-side script, the
# page's assets and the paths they are served at, the names of the window requests, and where the
# web view runtime is looked for on Windows. Both windows (GTK, WebView2) build on them, and the
# tests run them on Linux. Needs the Brotli decoder (target PkgConfig::BROTLIDEC). A static library,
# so that its objects reach the programs through the window's object library.
if(NOT TARGET PkgConfig::BROTLIDEC)
  pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
endif()
set(QUORVEL_SHELL_PORTABLE_SOURCES)
foreach(file bridge_protocol bridge_script page_assets page_request window_request web_view_runtime)
  list(APPEND QUORVEL_SHELL_PORTABLE_SOURCES ${CMAKE_SOURCE_DIR}/src/shell/${file}.cpp)
endforeach()
add_library(quorvel_shell_portable STATIC ${QUORVEL_SHELL_PORTABLE_SOURCES})
target_include_directories(quorvel_shell_portable PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(quorvel_shell_portable PUBLIC nlohmann_json::nlohmann_json PkgConfig::BROTLIDEC)
