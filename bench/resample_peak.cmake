add_executable(resample_peak ${CMAKE_CURRENT_LIST_DIR}/resample_peak.cpp)
target_link_libraries(resample_peak PRIVATE imaging benchmark::benchmark)
