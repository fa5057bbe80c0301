add_executable(gif_optimize ${CMAKE_CURRENT_LIST_DIR}/gif_optimize.cpp)
target_link_libraries(gif_optimize PRIVATE imaging benchmark::benchmark)
