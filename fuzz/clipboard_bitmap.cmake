# Pictures that other programs leave on the clipboard, and DIB blocks put on it.
dc_add_fuzzer(clipboard_bitmap ${CMAKE_CURRENT_SOURCE_DIR}/clipboard_bitmap.cpp platform)
