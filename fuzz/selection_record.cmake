# The image view's selection record, read back from undo entries and saved selections.
dc_add_fuzzer(selection_record ${CMAKE_CURRENT_SOURCE_DIR}/selection_record.cpp imaging)
