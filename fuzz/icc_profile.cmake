dc_add_fuzzer(icc_profile ${CMAKE_CURRENT_SOURCE_DIR}/icc_profile.cpp imaging)
