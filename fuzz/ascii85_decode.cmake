dc_add_fuzzer(ascii85_decode ${CMAKE_CURRENT_SOURCE_DIR}/ascii85_decode.cpp imaging)
