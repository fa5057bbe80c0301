# The print-preview parameters record and the preview drawn from it.
dc_add_fuzzer(print_params ${CMAKE_CURRENT_SOURCE_DIR}/print_params.cpp imaging)
