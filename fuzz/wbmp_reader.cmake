# The WBMP reader, with a write and a second read of what it read.
dc_add_fuzzer(wbmp_reader ${CMAKE_CURRENT_SOURCE_DIR}/wbmp_reader.cpp imaging)
