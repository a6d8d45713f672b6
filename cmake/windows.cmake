# The Windows build's own pieces, included by the top-level CMakeLists.txt when cross-compiling
# for Windows (the `windows` preset): its libraries and its resources.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  message(FATAL_ERROR "cmake/windows.cmake is for the Windows build; configure with --preset windows")
endif()

# The system's wide (UTF-16) calls are the ones the unsuffixed names mean, and <windows.h> defines
# no min and max macros, which would break std::min and std::max in any file that includes it.
add_compile_definitions(UNICODE _UNICODE NOMINMAX)

include(${CMAKE_CURRENT_LIST_DIR}/windows_deps.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/windows_resources.cmake)
