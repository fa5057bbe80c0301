dc_add_fuzzer(wia_bands ${CMAKE_CURRENT_SOURCE_DIR}/wia_bands.cpp imaging)
