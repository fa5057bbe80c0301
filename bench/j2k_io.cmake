add_executable(j2k_io ${CMAKE_CURRENT_LIST_DIR}/j2k_io.cpp)
# OpenJPEG is the in-process peer as well as our codec's library.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OPENJP2_BENCH REQUIRED IMPORTED_TARGET libopenjp2)
target_link_libraries(j2k_io PRIVATE imaging benchmark::benchmark PkgConfig::OPENJP2_BENCH)
