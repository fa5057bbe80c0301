if(TARGET qv)
  dc_add_fuzzer(qv_settings ${CMAKE_CURRENT_SOURCE_DIR}/qv_settings.cpp qv)
endif()
