add_executable(vect_hittest ${CMAKE_CURRENT_LIST_DIR}/vect_hittest.cpp)
target_link_libraries(vect_hittest PRIVATE imaging benchmark::benchmark)
