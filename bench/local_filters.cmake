add_executable(local_filters ${CMAKE_CURRENT_LIST_DIR}/local_filters.cpp)
target_link_libraries(local_filters PRIVATE imaging benchmark::benchmark)
