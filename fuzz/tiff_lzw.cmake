dc_add_fuzzer(tiff_lzw ${CMAKE_CURRENT_SOURCE_DIR}/tiff_lzw.cpp imaging)
