add_executable(media_avi ${CMAKE_CURRENT_LIST_DIR}/media_avi.cpp)
# The media libraries are the peer's own decode loop as well as what the
# layer stands on.
pkg_check_modules(BENCH_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
target_link_libraries(media_avi PRIVATE platform_media benchmark::benchmark PkgConfig::BENCH_FFMPEG)
