# The image view's layer file.
dc_add_fuzzer(layer_file ${CMAKE_CURRENT_SOURCE_DIR}/layer_file.cpp imaging)
