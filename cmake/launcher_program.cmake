# The launcher program, for either window: main(), the window (`quorvel_shell`), quorvel_core, a
# settings library, and the page compressed with the content host that settings library names.
# Included by cmake/shell.cmake and cmake/shell_webview2.cmake once `quorvel_shell` exists.
find_program(BROTLI_EXECUTABLE brotli REQUIRED)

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

# Sets `out_var` to a generated source that defines page_assets() for `name`: the page's files
# with `content_host` in place of their placeholder, Brotli-compressed (cmake/embed_page.cmake).
function(quorvel_page_source out_var name content_host)
  set(page_source ${CMAKE_BINARY_DIR}/generated/${name}-page.cpp)
  add_custom_command(
    OUTPUT ${page_source}
    COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${QUORVEL_PAGE_DIR} -DCONTENT_HOST=${content_host}
            -DBROTLI=${BROTLI_EXECUTABLE} -DWORK_DIR=${CMAKE_BINARY_DIR}/generated/${name}-page
            -DOUTPUT=${page_source} -P ${CMAKE_SOURCE_DIR}/cmake/embed_page.cmake
    DEPENDS ${page_files} ${CMAKE_SOURCE_DIR}/cmake/embed_page.cmake ${CMAKE_SOURCE_DIR}/cmake/page_assets.cmake
    COMMENT "Compressing the page for ${name}"
    VERBATIM)
  set(${out_var} ${page_source} PARENT_SCOPE)
endfunction()

# One program; it lands at the top of the build folder.
function(quorvel_launcher target settings_target content_host)
  quorvel_page_source(page_source ${target} "${content_host}")
  add_executable(${target} ${CMAKE_SOURCE_DIR}/src/app/main.cpp ${page_source})
  target_link_libraries(${target} PRIVATE quorvel_shell ${settings_target} quorvel_core)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
