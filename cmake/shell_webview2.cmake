# The Windows window: a frameless Win32 window with the system's WebView2 web view, and main().
# Defines `quorvel_shell` like the GTK shell does, from the portable shell files and
# src/shell/webview2/. No WebView2 SDK is needed: the interfaces are declared in
# src/shell/webview2/webview2_api.hpp, and the web view is loaded when the program starts
# (WebView2Loader.dll beside the program, else the installed Evergreen runtime).
# Needs the Brotli decoder built for mingw (libbrotlidec through pkg-config, like on Linux).
# This part cannot run here: wine has no WebView2 runtime, so it is compiled, not tested.
include(${CMAKE_CURRENT_LIST_DIR}/shell_portable.cmake)

file(GLOB webview2_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/webview2/*.cpp)
add_library(quorvel_shell OBJECT ${webview2_sources})
target_include_directories(quorvel_shell PUBLIC ${CMAKE_SOURCE_DIR}/src)
# Windows 10's API (per-monitor DPI); the shell's files use the wide (…W) functions by name.
target_compile_definitions(quorvel_shell PRIVATE WINVER=0x0A00 _WIN32_WINNT=0x0A00)
target_link_libraries(quorvel_shell PUBLIC quorvel_shell_portable quorvel_core
                      ole32 uuid shlwapi shell32 shcore user32 gdi32 advapi32)
if(QUORVEL_DEV_SERVER)
  target_compile_definitions(quorvel_shell PRIVATE QUORVEL_DEV_SERVER=1)
endif()
