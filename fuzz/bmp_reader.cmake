# The BMP reader, with a write and a second read of what it read.
dc_add_fuzzer(bmp_reader ${CMAKE_CURRENT_SOURCE_DIR}/bmp_reader.cpp imaging)
