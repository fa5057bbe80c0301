dc_add_fuzzer(component_text ${CMAKE_CURRENT_SOURCE_DIR}/component_text.cpp platform)
