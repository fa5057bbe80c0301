add_executable(convert_formats ${CMAKE_CURRENT_LIST_DIR}/convert_formats.cpp)
target_link_libraries(convert_formats PRIVATE imaging benchmark::benchmark)
