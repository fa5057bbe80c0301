# The version list from the update server.
if(TARGET dcapp)
  dc_add_fuzzer(version_list ${CMAKE_CURRENT_SOURCE_DIR}/version_list.cpp dcapp)
endif()
