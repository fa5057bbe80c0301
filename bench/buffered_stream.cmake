add_executable(buffered_stream ${CMAKE_CURRENT_LIST_DIR}/buffered_stream.cpp)
target_link_libraries(buffered_stream PRIVATE imaging benchmark::benchmark)
