dc_add_fuzzer(iev_block ${CMAKE_CURRENT_SOURCE_DIR}/iev_block.cpp imaging)
