# The Windows window: a frameless Win32 window with the system's WebView2 web view, and main().
# Defines `quorvel_shell` and the program like the GTK shell does: the WebView2 backend
# (src/shell/webview2/) on the shell's core. No WebView2 SDK is needed: the interfaces are declared in
# src/shell/webview2/webview2_api.hpp, and the web view is loaded when the program starts
# (WebView2Loader.dll beside the program, else the installed Evergreen runtime).
# Needs the Brotli decoder built for mingw (PkgConfig::BROTLIDEC, from scripts/windows-deps).
# No real web view runs here (wine has none): tests/shell/webview2/ runs the window under wine with
# a stand-in web view.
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

# The program (the Windows build gives it its resources and the windowed subsystem).
include(${CMAKE_CURRENT_LIST_DIR}/launcher_program.cmake)
quorvel_launcher(quorvel-launcher quorvel_settings "${QUORVEL_CONTENT_HOST}")
