# Raw bitmap blocks from the clipboard and from layer files.
dc_add_fuzzer(raw_block ${CMAKE_CURRENT_SOURCE_DIR}/raw_block.cpp imaging)
