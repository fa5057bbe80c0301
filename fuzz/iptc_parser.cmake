dc_add_fuzzer(iptc_parser ${CMAKE_CURRENT_SOURCE_DIR}/iptc_parser.cpp imaging)
