add_executable(tiff_io ${CMAKE_CURRENT_LIST_DIR}/tiff_io.cpp)
# libtiff is the peer only: the program never links it.
find_package(TIFF REQUIRED)
target_link_libraries(tiff_io PRIVATE imaging benchmark::benchmark TIFF::TIFF)
