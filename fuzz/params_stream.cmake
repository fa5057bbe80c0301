dc_add_fuzzer(params_stream ${CMAKE_CURRENT_SOURCE_DIR}/params_stream.cpp imaging)
