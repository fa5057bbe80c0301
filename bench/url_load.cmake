add_executable(url_load ${CMAKE_CURRENT_LIST_DIR}/url_load.cpp)
# The peer, libcurl's plain fetch, lives with our HTTP client in platform/base/bench.
target_link_libraries(url_load PRIVATE imaging_io platform_base_benchpeer benchmark::benchmark)
