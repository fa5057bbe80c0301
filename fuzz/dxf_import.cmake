dc_add_fuzzer(dxf_import ${CMAKE_CURRENT_SOURCE_DIR}/dxf_import.cpp imaging)
