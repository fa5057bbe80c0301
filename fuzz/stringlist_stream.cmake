dc_add_fuzzer(stringlist_stream ${CMAKE_CURRENT_SOURCE_DIR}/stringlist_stream.cpp imaging)
