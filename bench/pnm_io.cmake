add_executable(pnm_io ${CMAKE_CURRENT_LIST_DIR}/pnm_io.cpp)
target_link_libraries(pnm_io PRIVATE imaging benchmark::benchmark)
