add_executable(acquire_feeder ${CMAKE_CURRENT_LIST_DIR}/acquire_feeder.cpp)
target_link_libraries(acquire_feeder PRIVATE imaging benchmark::benchmark sane)
target_compile_definitions(acquire_feeder PRIVATE DC_TWAIN_SANE="$<TARGET_FILE:dolmarin_twain>")
add_dependencies(acquire_feeder dolmarin_twain)
