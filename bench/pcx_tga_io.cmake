add_executable(pcx_tga_io ${CMAKE_CURRENT_LIST_DIR}/pcx_tga_io.cpp)
target_link_libraries(pcx_tga_io PRIVATE imaging benchmark::benchmark)
