dc_add_fuzzer(qv_edit_masks ${CMAKE_CURRENT_SOURCE_DIR}/qv_edit_masks.cpp qv)
