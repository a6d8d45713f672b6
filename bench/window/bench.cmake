# The page the launcher shows, in a bare web view (bare_page.cpp), for bench/window/run: the same
# built-in files for the loopback content host, served by the shell core's page request, with
# nothing of the launcher around them.
if(TARGET quorvel-launcher-loopback)
  quorvel_page_source(bare_page_source bench_bare_page "localhost:47813")
  add_executable(bench_bare_page ${CMAKE_CURRENT_LIST_DIR}/bare_page.cpp ${bare_page_source}
                                 ${CMAKE_SOURCE_DIR}/src/shell/core/page_assets.cpp
                                 ${CMAKE_SOURCE_DIR}/src/shell/core/page_request.cpp)
  target_include_directories(bench_bare_page PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(bench_bare_page PRIVATE PkgConfig::GTK3 PkgConfig::WEBKITGTK PkgConfig::BROTLIDEC)
endif()
