add_executable(proc_levels ${CMAKE_CURRENT_LIST_DIR}/proc_levels.cpp)
target_link_libraries(proc_levels PRIVATE imaging benchmark::benchmark)
