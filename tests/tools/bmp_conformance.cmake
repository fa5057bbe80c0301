# The BMP suite file by file through ieconvert: every good file converts to a
# BMP whose pixels equal the suite's rendering of the same name (or of its
# twin), else ImageMagick's decoding of the original; every questionable and
# bad file ends in exit status 0 or 1 without a sanitizer report.
# Variables: IECONVERT, SUITE (the bmpsuite folder), WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")
# These two render as their twins; ImageMagick widens their 5- and 6-bit
# fields by repeating bits, one level off the renderings for some values.
set(twin_rgb16bfdef rgb16)
set(twin_rgb16-565pal rgb16-565)
file(GLOB good "${SUITE}/g/*.bmp")
foreach(in ${good})
  get_filename_component(name "${in}" NAME_WE)
  set(out "${WORK}/${name}.bmp")
  execute_process(COMMAND "${IECONVERT}" "${in}" "${out}" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err TIMEOUT 60)
  if(NOT rc STREQUAL "0" OR err MATCHES "Sanitizer|runtime error")
    string(APPEND failures "${name}: ieconvert ${rc} ${err}\n")
    continue()
  endif()
  set(ref "${in}")
  if(DEFINED twin_${name})
    set(ref "${SUITE}/reference/${twin_${name}}.png")
  elseif(EXISTS "${SUITE}/reference/${name}.png")
    set(ref "${SUITE}/reference/${name}.png")
  endif()
  execute_process(COMMAND /usr/bin/compare -metric AE "${ref}" "${out}" null: RESULT_VARIABLE crc
                  OUTPUT_QUIET ERROR_VARIABLE ae)
  string(STRIP "${ae}" ae)
  if(NOT ae STREQUAL "0")
    string(APPEND failures "${name}: ${ae} pixels differ from ${ref}\n")
  endif()
endforeach()
file(GLOB others "${SUITE}/q/*.bmp" "${SUITE}/b/*.bmp")
foreach(in ${others})
  get_filename_component(name "${in}" NAME_WE)
  execute_process(COMMAND "${IECONVERT}" "${in}" "${WORK}/other.bmp" RESULT_VARIABLE rc OUTPUT_QUIET
                  ERROR_VARIABLE err TIMEOUT 60)
  if((NOT rc STREQUAL "0" AND NOT rc STREQUAL "1") OR err MATCHES "Sanitizer|runtime error")
    string(APPEND failures "${in}: ${rc} ${err}\n")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "BMP suite through ieconvert:\n${failures}")
endif()
