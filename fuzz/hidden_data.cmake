# The hidden-data reader over the lowest bits of an image's pixels.
dc_add_fuzzer(hidden_data ${CMAKE_CURRENT_SOURCE_DIR}/hidden_data.cpp imaging)
