dc_add_fuzzer(url_parts ${CMAKE_CURRENT_SOURCE_DIR}/url_parts.cpp imaging)
