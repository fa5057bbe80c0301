find_package(ZLIB REQUIRED)
add_executable(vect_iev ${CMAKE_CURRENT_LIST_DIR}/vect_iev.cpp)
target_link_libraries(vect_iev PRIVATE imaging_vect benchmark::benchmark ZLIB::ZLIB)
