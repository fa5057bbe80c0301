add_executable(ico_io ${CMAKE_CURRENT_LIST_DIR}/ico_io.cpp)
target_link_libraries(ico_io PRIVATE imaging benchmark::benchmark)
