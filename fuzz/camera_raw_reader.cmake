# The camera RAW probe and reader, and the heap container's metadata and preview.
dc_add_fuzzer(camera_raw_reader ${CMAKE_CURRENT_SOURCE_DIR}/camera_raw_reader.cpp imaging)
