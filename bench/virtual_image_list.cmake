add_executable(virtual_image_list ${CMAKE_CURRENT_LIST_DIR}/virtual_image_list.cpp)
target_link_libraries(virtual_image_list PRIVATE imaging benchmark::benchmark)
