# The 3 x 3 filter file, read, applied and written back.
dc_add_fuzzer(filter_file ${CMAKE_CURRENT_SOURCE_DIR}/filter_file.cpp imaging)
