find_package(CURL REQUIRED)
add_executable(url_load ${CMAKE_CURRENT_LIST_DIR}/url_load.cpp)
target_link_libraries(url_load PRIVATE imaging_io benchmark::benchmark CURL::libcurl)
