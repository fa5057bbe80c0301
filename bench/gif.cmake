add_executable(gif_save_load ${CMAKE_CURRENT_LIST_DIR}/gif.cpp)
target_link_libraries(gif_save_load PRIVATE imaging benchmark::benchmark)
