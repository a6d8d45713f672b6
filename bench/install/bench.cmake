# First install through `play` against curl + unzip of the same archive; prints figures only.
# It reuses the tests' loopback HTTPS server and ZIP writer, so it needs the tests' support library.
if(TARGET quorvel_test_support)
  add_executable(bench_install ${CMAKE_CURRENT_LIST_DIR}/bench_install.cpp ${CMAKE_CURRENT_LIST_DIR}/throttled_proxy.cpp)
  target_link_libraries(bench_install PRIVATE quorvel_core quorvel_test_support)
endif()
