# Text lines read into string lists.
dc_add_fuzzer(stringlist_text ${CMAKE_CURRENT_SOURCE_DIR}/stringlist_text.cpp platform)
