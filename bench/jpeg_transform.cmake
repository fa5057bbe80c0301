add_executable(jpeg_transform ${CMAKE_CURRENT_LIST_DIR}/jpeg_transform.cpp)
# TurboJPEG is the in-process peer.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TURBOJPEG_BENCH REQUIRED IMPORTED_TARGET libturbojpeg)
target_link_libraries(jpeg_transform PRIVATE imaging benchmark::benchmark PkgConfig::TURBOJPEG_BENCH)
