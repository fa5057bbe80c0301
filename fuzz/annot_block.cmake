dc_add_fuzzer(annot_block ${CMAKE_CURRENT_SOURCE_DIR}/annot_block.cpp imaging)
