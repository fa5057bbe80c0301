if(TARGET qv)
  dc_add_fuzzer(qv_checklist ${CMAKE_CURRENT_SOURCE_DIR}/qv_checklist.cpp qv propstorage)
endif()
