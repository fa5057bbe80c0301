# JPEG checks file by file through ieconvert. cjpeg makes baseline,
# progressive, grey, restart-marker, 4:4:4, 4:2:2 and RGB fixtures; ieconvert
# must decode each to the pixels djpeg gives with the same DCT settings
# (saved as BMP). JPEGs that ieconvert writes must decode in djpeg to the pixels
# ieconvert reads back. CMYK and YCCK JPEGs made by ImageMagick must decode
# within 2 levels of ImageMagick's own decoding.
# Variables: IECONVERT (the program), WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")

include("${CMAKE_CURRENT_LIST_DIR}/conformance_run.cmake")

# Pixels that differ between two images (0 when equal).
# Conversions still queued are run first.
function(differing a b out)
  ieconvert_flush()
  set(failures "${failures}" PARENT_SCOPE)
  execute_process(COMMAND /usr/bin/compare -metric AE "${a}" "${b}" null: WORKING_DIRECTORY "${WORK}"
                  OUTPUT_QUIET ERROR_VARIABLE ae)
  string(STRIP "${ae}" ae)
  set(${out} "${ae}" PARENT_SCOPE)
endfunction()

set(im /usr/bin/convert)
run(${im} -size 123x77 gradient:navy-gold -fill white -draw "rectangle 20,20 60,50" -fill red
    -draw "circle 90,40 90,20" -type TrueColor in.ppm)

# name, cjpeg switches
set(fixtures
  "baseline|-quality 80"
  "progressive|-progressive -quality 85"
  "grey|-grayscale"
  "restart|-restart 1 -quality 90"
  "full-chroma|-sample 1x1"
  "rgb|-rgb"
  "optimized|-optimize -sample 2x1")
foreach(entry ${fixtures})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 cj)
  separate_arguments(cj)
  run(/usr/bin/cjpeg ${cj} -outfile ${name}.jpg in.ppm)
  # ieconvert decodes with the default DCT method (ISLOW), as djpeg does; the
  # other methods are compared in the codec's own tests.
  run(/usr/bin/djpeg -outfile ${name}-djpeg.ppm ${name}.jpg)
  run("${IECONVERT}" ${name}.jpg ${name}.bmp)
  differing(${name}.bmp ${name}-djpeg.ppm ae)
  if(NOT ae STREQUAL "0")
    string(APPEND failures "${name}: ${ae} pixels differ from djpeg\n")
  endif()
endforeach()

# What we write, through djpeg.
run(${im} in.ppm -type TrueColor BMP3:in.bmp)
run("${IECONVERT}" in.bmp ours.jpg)
run("${IECONVERT}" ours.jpg ours-back.bmp)
run(/usr/bin/djpeg -outfile ours-djpeg.ppm ours.jpg)
differing(ours-back.bmp ours-djpeg.ppm ae)
if(NOT ae STREQUAL "0")
  string(APPEND failures "our JPEG: ${ae} pixels differ between djpeg and our reader\n")
endif()

# ImageMagick's CMYK JPEG (stored as YCCK) against its own decoding, by the
# largest difference of a channel. Plain CMYK files come from our writer and
# are compared in the codec's tests.
foreach(kind ycck)
  run(${im} in.ppm -colorspace CMYK -quality 95 ${kind}.jpg)
  run(${im} ${kind}.jpg -colorspace sRGB -type TrueColor ${kind}-magick.ppm)
  run("${IECONVERT}" ${kind}.jpg ${kind}.bmp)
  ieconvert_flush()
  execute_process(COMMAND /usr/bin/compare -metric PAE ${kind}.bmp ${kind}-magick.ppm null: WORKING_DIRECTORY "${WORK}"
                  OUTPUT_QUIET ERROR_VARIABLE pae)
  if(NOT pae MATCHES "\\(([0-9.e+-]+)\\)")
    string(APPEND failures "${kind}: no comparison (${pae})\n")
  else()
    set(frac "${CMAKE_MATCH_1}")
    # More than 2 of 255 levels: 2.5 / 255 = 0.0098.
    if(frac GREATER 0.0098)
      string(APPEND failures "${kind}: differs from ImageMagick by ${pae}\n")
    endif()
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "JPEG through ieconvert:\n${failures}")
endif()
