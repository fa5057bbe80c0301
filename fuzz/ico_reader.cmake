# The icon and cursor readers, with a write and a second read of the icon read.
dc_add_fuzzer(ico_reader ${CMAKE_CURRENT_SOURCE_DIR}/ico_reader.cpp imaging)
