# The portable bitmap reader and probe, with a write and a second read of what
# the reader read.
dc_add_fuzzer(pnm_reader ${CMAKE_CURRENT_SOURCE_DIR}/pnm_reader.cpp imaging)
