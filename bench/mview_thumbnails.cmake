add_executable(mview_thumbnails ${CMAKE_CURRENT_LIST_DIR}/mview_thumbnails.cpp)
target_link_libraries(mview_thumbnails PRIVATE imaging benchmark::benchmark)
