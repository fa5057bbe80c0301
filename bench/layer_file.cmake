find_package(ZLIB REQUIRED)
add_executable(layer_file ${CMAKE_CURRENT_LIST_DIR}/layer_file.cpp)
target_link_libraries(layer_file PRIVATE imaging benchmark::benchmark ZLIB::ZLIB)
