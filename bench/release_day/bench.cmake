# N launchers on a release day against nginx (with the configuration quorvel-site prints) and
# against `quorvel-site serve`; prints figures only. It starts nginx with the web-server tests'
# starter and runs the quorvel-site program it is built with.
if(TARGET quorvel_test_support AND TARGET quorvel-site)
  add_executable(bench_release_day
    ${CMAKE_CURRENT_LIST_DIR}/bench_release_day.cpp ${CMAKE_CURRENT_LIST_DIR}/launcher_crowd.cpp
    ${CMAKE_CURRENT_LIST_DIR}/site_servers.cpp ${PROJECT_SOURCE_DIR}/tests/web_servers/web_server.cpp)
  target_include_directories(bench_release_day PRIVATE ${PROJECT_SOURCE_DIR}/tests/web_servers)
  target_link_libraries(bench_release_day PRIVATE quorvel_site quorvel_core quorvel_test_support)
  target_compile_definitions(bench_release_day PRIVATE QUORVEL_SITE_PROGRAM="$<TARGET_FILE:quorvel-site>")
  add_dependencies(bench_release_day quorvel-site)
endif()
