dc_add_fuzzer(zstream_reader ${CMAKE_CURRENT_SOURCE_DIR}/zstream_reader.cpp imaging)
