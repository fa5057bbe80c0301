dc_add_fuzzer(settings_files ${CMAKE_CURRENT_SOURCE_DIR}/settings_files.cpp platform)
