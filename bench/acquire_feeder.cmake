add_executable(acquire_feeder ${CMAKE_CURRENT_LIST_DIR}/acquire_feeder.cpp)
# The peer, SANE's own read loop, lives with the scan layer in platform/scan/bench.
target_link_libraries(acquire_feeder PRIVATE imaging platform_scan_benchpeer benchmark::benchmark)
target_compile_definitions(acquire_feeder PRIVATE DC_TWAIN_SANE="$<TARGET_FILE:dolmarin_twain>")
add_dependencies(acquire_feeder dolmarin_twain)
