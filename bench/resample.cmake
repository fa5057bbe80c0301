add_executable(resample ${CMAKE_CURRENT_LIST_DIR}/resample.cpp)
target_link_libraries(resample PRIVATE imaging benchmark::benchmark)
