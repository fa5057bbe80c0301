# The JPEG reader in its modes, with a write and a second read of what it read.
dc_add_fuzzer(jpeg_reader ${CMAKE_CURRENT_SOURCE_DIR}/jpeg_reader.cpp imaging)
