dc_add_fuzzer(component_binary ${CMAKE_CURRENT_SOURCE_DIR}/component_binary.cpp propstorage)
