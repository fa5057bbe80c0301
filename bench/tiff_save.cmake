add_executable(tiff_save ${CMAKE_CURRENT_LIST_DIR}/tiff_save.cpp)
target_link_libraries(tiff_save PRIVATE imaging benchmark::benchmark)
