add_executable(tiff_io ${CMAKE_CURRENT_LIST_DIR}/tiff_io.cpp)
target_link_libraries(tiff_io PRIVATE imaging benchmark::benchmark)
