dc_add_fuzzer(gif_edit ${CMAKE_CURRENT_SOURCE_DIR}/gif_edit.cpp imaging)
