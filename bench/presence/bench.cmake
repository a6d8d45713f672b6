# What Discord being away costs: the first idle update at start-up and one endpoint sweep of the
# worker. Prints figures only.
add_executable(bench_presence ${CMAKE_CURRENT_LIST_DIR}/bench_presence.cpp)
target_link_libraries(bench_presence PRIVATE quorvel_core quorvel_settings)
