add_executable(bitmap_scale ${CMAKE_CURRENT_LIST_DIR}/bitmap_scale.cpp)
target_link_libraries(bitmap_scale PRIVATE imaging)
