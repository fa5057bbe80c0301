# The metafile loader's record checks and both players.
dc_add_fuzzer(metafile_reader ${CMAKE_CURRENT_SOURCE_DIR}/metafile_reader.cpp imaging)
