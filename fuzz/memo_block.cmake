dc_add_fuzzer(memo_block ${CMAKE_CURRENT_SOURCE_DIR}/memo_block.cpp imaging)
