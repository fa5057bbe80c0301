add_executable(jpeg_io ${CMAKE_CURRENT_LIST_DIR}/jpeg_io.cpp)
target_link_libraries(jpeg_io PRIVATE imaging benchmark::benchmark)
