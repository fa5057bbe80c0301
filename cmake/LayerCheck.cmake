# dc_layer_link_check(target): in the sanitised test build, links the whole of
# a layer's static library into a shared library with -Wl,--no-undefined
# against only the layers it links (those below it). A call from the layer
# into a higher one is then an undefined symbol, and the build fails, naming it.
function(dc_layer_link_check target)
  if(NOT DC_SANITIZE)
    return()
  endif()
  add_library(${target}_linkcheck SHARED ${PROJECT_SOURCE_DIR}/cmake/layer_link_check.cpp)
  target_link_libraries(${target}_linkcheck PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
  target_link_options(${target}_linkcheck PRIVATE -Wl,--no-undefined)
endfunction()
