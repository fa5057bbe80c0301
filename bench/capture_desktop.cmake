add_executable(capture_desktop ${CMAKE_CURRENT_LIST_DIR}/capture_desktop.cpp)
target_link_libraries(capture_desktop PRIVATE capture benchmark::benchmark)
