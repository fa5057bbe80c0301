add_executable(bitmap_rows ${CMAKE_CURRENT_LIST_DIR}/bitmap_rows.cpp)
target_link_libraries(bitmap_rows PRIVATE imaging benchmark::benchmark)
