add_executable(transitions ${CMAKE_CURRENT_LIST_DIR}/transitions.cpp)
target_link_libraries(transitions PRIVATE imaging benchmark::benchmark)
