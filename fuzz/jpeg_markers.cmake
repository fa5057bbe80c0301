# The marker walkers of the JPEG stream tools and the lossless transformations.
dc_add_fuzzer(jpeg_markers ${CMAKE_CURRENT_SOURCE_DIR}/jpeg_markers.cpp imaging)
