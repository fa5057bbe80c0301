add_executable(quantize ${CMAKE_CURRENT_LIST_DIR}/quantize.cpp)
target_link_libraries(quantize PRIVATE imaging benchmark::benchmark)
