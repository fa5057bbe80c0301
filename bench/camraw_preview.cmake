add_executable(camraw_preview ${CMAKE_CURRENT_LIST_DIR}/camraw_preview.cpp)
target_link_libraries(camraw_preview PRIVATE imaging benchmark::benchmark)
