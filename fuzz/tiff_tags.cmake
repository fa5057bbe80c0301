# The TIFF file editor, the page tag reader and the one-IFD tag handler.
dc_add_fuzzer(tiff_tags ${CMAKE_CURRENT_SOURCE_DIR}/tiff_tags.cpp imaging)
