add_executable(filedlg_preview ${CMAKE_CURRENT_LIST_DIR}/filedlg_preview.cpp)
target_link_libraries(filedlg_preview PRIVATE imaging benchmark::benchmark)
add_executable(filedlg_listing ${CMAKE_CURRENT_LIST_DIR}/filedlg_listing.cpp)
target_link_libraries(filedlg_listing PRIVATE imaging benchmark::benchmark)
