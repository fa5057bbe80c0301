dc_add_fuzzer(dib_reader ${CMAKE_CURRENT_SOURCE_DIR}/dib_reader.cpp imaging)
