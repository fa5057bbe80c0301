add_executable(distort_effects ${CMAKE_CURRENT_LIST_DIR}/distort_effects.cpp)
target_link_libraries(distort_effects PRIVATE imaging benchmark::benchmark)
