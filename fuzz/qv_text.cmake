dc_add_fuzzer(qv_text ${CMAKE_CURRENT_SOURCE_DIR}/qv_text.cpp qv)
