dc_add_fuzzer(gif_reader ${CMAKE_CURRENT_SOURCE_DIR}/gif_reader.cpp imaging)
