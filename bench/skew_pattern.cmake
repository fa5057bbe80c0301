add_executable(skew_pattern ${CMAKE_CURRENT_LIST_DIR}/skew_pattern.cpp)
target_link_libraries(skew_pattern PRIVATE imaging benchmark::benchmark)
