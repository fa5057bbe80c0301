# The preview dialog's parameters block, loaded and every page run with it.
dc_add_fuzzer(ipdialog_params ${CMAKE_CURRENT_SOURCE_DIR}/ipdialog_params.cpp imaging)
