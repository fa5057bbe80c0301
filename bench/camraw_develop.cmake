add_executable(camraw_develop ${CMAKE_CURRENT_LIST_DIR}/camraw_develop.cpp)
target_link_libraries(camraw_develop PRIVATE imaging benchmark::benchmark)
