# Video files through the media layer: opening, the stated figures and a few
# frames by number and by time, with any decoder and with the AVI frame
# reader's few.
dc_add_fuzzer(media_reader ${CMAKE_CURRENT_SOURCE_DIR}/media_reader.cpp platform_media)
