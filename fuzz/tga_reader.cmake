# The TGA reader, with a write and a second read of what it read.
dc_add_fuzzer(tga_reader ${CMAKE_CURRENT_SOURCE_DIR}/tga_reader.cpp imaging)
