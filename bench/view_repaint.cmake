add_executable(view_repaint ${CMAKE_CURRENT_LIST_DIR}/view_repaint.cpp)
target_link_libraries(view_repaint PRIVATE imaging benchmark::benchmark)
