add_executable(pdf_ps_io ${CMAKE_CURRENT_LIST_DIR}/pdf_ps_io.cpp)
target_link_libraries(pdf_ps_io PRIVATE imaging benchmark::benchmark)
