add_executable(media_avi ${CMAKE_CURRENT_LIST_DIR}/media_avi.cpp)
# The peer, the media libraries' own decode loop, lives with them in
# platform/media/bench.
target_link_libraries(media_avi PRIVATE platform_media platform_media_benchpeer benchmark::benchmark)
