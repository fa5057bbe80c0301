dc_add_fuzzer(twain_containers ${CMAKE_CURRENT_SOURCE_DIR}/twain_containers.cpp imaging_acquire)
