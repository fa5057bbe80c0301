# The input/output component's load from a stream: detection and every format's load.
dc_add_fuzzer(io_stream ${CMAKE_CURRENT_SOURCE_DIR}/io_stream.cpp imaging)
