dc_add_fuzzer(tiff_reader ${CMAKE_CURRENT_SOURCE_DIR}/tiff_reader.cpp imaging)
