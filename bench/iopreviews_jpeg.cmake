add_executable(iopreviews_jpeg ${CMAKE_CURRENT_LIST_DIR}/iopreviews_jpeg.cpp)
target_link_libraries(iopreviews_jpeg PRIVATE imaging benchmark::benchmark)
