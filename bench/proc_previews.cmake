add_executable(proc_previews ${CMAKE_CURRENT_LIST_DIR}/proc_previews.cpp)
target_link_libraries(proc_previews PRIVATE imaging benchmark::benchmark)
