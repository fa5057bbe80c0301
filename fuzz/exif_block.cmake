# The EXIF block reader (LoadEXIFFromStandardBuffer) and its round trip.
dc_add_fuzzer(exif_block ${CMAKE_CURRENT_SOURCE_DIR}/exif_block.cpp imaging)
