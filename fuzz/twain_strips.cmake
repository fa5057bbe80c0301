dc_add_fuzzer(twain_strips ${CMAKE_CURRENT_SOURCE_DIR}/twain_strips.cpp imaging_acquire)
