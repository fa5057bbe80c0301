add_executable(acquire_feeder ${CMAKE_CURRENT_LIST_DIR}/acquire_feeder.cpp)
target_link_libraries(acquire_feeder PRIVATE imaging benchmark::benchmark)
