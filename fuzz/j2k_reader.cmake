# The JPEG 2000 reader (JP2 and code stream), with a write and a second read.
dc_add_fuzzer(j2k_reader ${CMAKE_CURRENT_SOURCE_DIR}/j2k_reader.cpp imaging)
