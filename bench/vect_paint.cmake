add_executable(vect_paint ${CMAKE_CURRENT_LIST_DIR}/vect_paint.cpp)
target_link_libraries(vect_paint PRIVATE imaging benchmark::benchmark)
