# The headerless raw pixel reader over layouts the input chooses, with a write
# and a second read of what it read.
dc_add_fuzzer(raw_reader ${CMAKE_CURRENT_SOURCE_DIR}/raw_reader.cpp imaging)
