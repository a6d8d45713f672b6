# The core's floors (folders of src/, from the ground floor up) and the sources each floor is
# built from on this system. The main build makes one object library per floor from these; the
# fuzz build (fuzz/, a project of its own) compiles the same lists with clang.
include_guard(GLOBAL)
get_filename_component(QUORVEL_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(QUORVEL_FLOORS base server_contract platform http runtime profile instances presence installer update app)

# Sets `out` to the floor's sources: each seam's half for this system, and not the program's main().
function(quorvel_floor_sources out floor)
  file(GLOB sources CONFIGURE_DEPENDS ${QUORVEL_SOURCE_ROOT}/src/${floor}/*.cpp)
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win32\\.cpp$")
  endif()
  # main() belongs to the program alone, so the tests can link the command table.
  list(FILTER sources EXCLUDE REGEX "/app/main\\.cpp$")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
