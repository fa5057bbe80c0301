dc_add_fuzzer(tiff_ccitt ${CMAKE_CURRENT_SOURCE_DIR}/tiff_ccitt.cpp imaging)
