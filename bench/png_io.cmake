find_package(PNG REQUIRED)
add_executable(png_io ${CMAKE_CURRENT_LIST_DIR}/png_io.cpp)
target_link_libraries(png_io PRIVATE imaging benchmark::benchmark PNG::PNG)
