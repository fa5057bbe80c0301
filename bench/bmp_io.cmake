add_executable(bmp_io ${CMAKE_CURRENT_LIST_DIR}/bmp_io.cpp)
target_link_libraries(bmp_io PRIVATE imaging benchmark::benchmark)
