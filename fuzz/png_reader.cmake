# The PNG reader, with a write and a second read of what it read.
dc_add_fuzzer(png_reader ${CMAKE_CURRENT_SOURCE_DIR}/png_reader.cpp imaging)
