# The camera RAW sensor loaders and the development stages after them.
dc_add_fuzzer(camraw_loaders ${CMAKE_CURRENT_SOURCE_DIR}/camraw_loaders.cpp imaging)
