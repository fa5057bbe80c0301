# The PCX and DCX readers, with a write and a second read of what they read.
dc_add_fuzzer(pcx_reader ${CMAKE_CURRENT_SOURCE_DIR}/pcx_reader.cpp imaging)
