# bench/window/run: the launcher built for a content server on its own loopback port (so that the
# bench never meets the window tests' server), and the same page in a bare web view
# (bare_page.cpp), built for the same host and served by the shell core's page request, with
# nothing of the launcher around it.
if(TARGET quorvel-launcher-loopback)
  set(bench_content_host "localhost:47817")
  quorvel_settings(quorvel_settings_bench "${bench_content_host}" "${CMAKE_BINARY_DIR}/bench-ca/ca.pem"
                   "${loopback_public_key}")
  quorvel_launcher(quorvel-launcher-bench quorvel_settings_bench "${bench_content_host}")

  quorvel_page_source(bare_page_source bench_bare_page "${bench_content_host}")
  add_executable(bench_bare_page ${CMAKE_CURRENT_LIST_DIR}/bare_page.cpp ${bare_page_source}
                                 ${CMAKE_SOURCE_DIR}/src/shell/core/page_assets.cpp
                                 ${CMAKE_SOURCE_DIR}/src/shell/core/page_request.cpp)
  target_include_directories(bench_bare_page PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(bench_bare_page PRIVATE PkgConfig::GTK3 PkgConfig::WEBKITGTK PkgConfig::BROTLIDEC)
endif()
