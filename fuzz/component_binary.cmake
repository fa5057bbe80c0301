# Reads into the tests' options form.
dc_add_fuzzer(component_binary ${CMAKE_CURRENT_SOURCE_DIR}/component_binary.cpp propstorage)
foreach(t fuzz_component_binary fuzz_component_binary_replay)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tests/propstorage/FormOptionsFixture.cpp)
    target_include_directories(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tests/propstorage)
  endif()
endforeach()
