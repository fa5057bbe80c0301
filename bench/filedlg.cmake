add_executable(filedlg ${CMAKE_CURRENT_LIST_DIR}/filedlg.cpp)
target_link_libraries(filedlg PRIVATE imaging benchmark::benchmark)
