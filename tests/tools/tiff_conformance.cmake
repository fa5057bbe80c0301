# The TIFF fixture matrix, file by file through ieconvert. libtiff's tiffcp
# and ImageMagick make every compression, layout and sample format the reader
# takes (none, LZW with and without predictor, PackBits, JPEG with and without
# RGB components, G3 one- and two-dimensional, G4, both fill orders; strips,
# tiles, planes; either byte order; 1, 4, 8 and 16-bit grey in both
# polarities, 4- and 8-bit palettes, RGB, RGBA, 16-bit RGB, CMYK, CIE L*a*b*).
# ieconvert must decode each to the pixels libtiff gives (tiff2rgba), or
# ImageMagick for RGBA (whose unassociated alpha tiff2rgba premultiplies);
# CMYK within 2 levels, since libtiff converts it by its own formulas.
# CIE L*a*b* (L* 0..100 as 0..255, a* and b* signed bytes) goes through the
# library's sRGB conversion with the D65 white the ImageMagick files declare.
# ImageMagick converts by the same formulas but reads a negative a* or b* byte
# one step towards zero (-1 as 0, -2 as -1, ..., -128 as -127). On a page whose
# a* and b* stay positive it is within 1 level of ours ("cielab-warm", held to
# 0.8%, 2 levels). "cielab-none" is full of negative a* and b* (ImageMagick
# stores its white as 255, -2, -2, which libtiff and we show as 249, 255, 255),
# and there ImageMagick stands up to 6 levels away (mean 1, 268 of 3015 pixels
# beyond 2), so that row is held to 3%. libtiff is no reference for either: it
# converts for a display with a plain 2.4 power and no linear toe (L* 50.2,
# byte 128, comes out 124 against sRGB's 119), up to 26 levels from both.
# Variables: IECONVERT (the program), WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")

include("${CMAKE_CURRENT_LIST_DIR}/conformance_run.cmake")

set(im /usr/bin/convert)
run(${im} -size 67x45 gradient:navy-gold -fill white -draw "rectangle 10,10 30,30" -fill red
    -draw "circle 50,22 50,12" -type TrueColor -depth 8 -compress none rgb.tif)
run(${im} rgb.tif -depth 16 -compress none rgb16.tif)
run(${im} rgb.tif -alpha set -channel A -fx "0.2+0.8*i/w" +channel -compress none rgba.tif)
run(${im} rgb.tif -colorspace Gray -type Grayscale -depth 8 -compress none grey8.tif)
run(${im} rgb.tif -colorspace Gray -type Grayscale -depth 16 -compress none grey16.tif)
run(${im} rgb.tif -colorspace Gray -type Grayscale -depth 4 -compress none grey4.tif)
run(${im} rgb.tif -colors 16 -type Palette -compress none pal4.tif)
run(${im} rgb.tif -colors 100 -type Palette -compress none pal8.tif)
run(${im} rgb.tif -colorspace CMYK -compress none cmyk.tif)
run(${im} rgb.tif -colorspace Lab -depth 8 -compress none lab.tif)
run(${im} -size 67x45 gradient:darkred-orange -fill red -draw "circle 50,22 50,12" -type TrueColor -depth 8
    -compress none warm.tif)
run(${im} warm.tif -colorspace Lab -depth 8 -compress none lab-warm.tif)
run(${im} rgb.tif -threshold 50% -type Bilevel -depth 1 -compress none black-is-zero.tif)
run(${im} black-is-zero.tif -define tiff:photometric=min-is-white -compress none white-is-zero.tif)

# name | source | tiffcp switches ("-" copies the source; "im:" makes it with ImageMagick) | reference | fuzz
set(matrix
  "rgb-none|rgb.tif|-|libtiff|0"
  "rgb-lzw|rgb.tif|-c lzw|libtiff|0"
  "rgb-lzw-predictor|rgb.tif|-c lzw:2|libtiff|0"
  "rgb-packbits|rgb.tif|-c packbits|libtiff|0"
  "rgb-jpeg-ycbcr-strips|rgb.tif|-c jpeg -r 16|libtiff|0"
  "rgb-jpeg-rgb|rgb.tif|-c jpeg:r|libtiff|0"
  "rgb-strips|rgb.tif|-s -r 7|libtiff|0"
  "rgb-tiles|rgb.tif|-t -w 32 -l 16|libtiff|0"
  "rgb-tiles-lzw|rgb.tif|-c lzw:2 -t -w 16 -l 32|libtiff|0"
  "rgb-tiles-im|rgb.tif|im:-define tiff:tile-geometry=32x32|libtiff|0"
  "rgb-big-endian|rgb.tif|-B -c lzw:2|libtiff|0"
  "rgb-planes|rgb.tif|-p separate|libtiff|0"
  "rgb-planes-lzw|rgb.tif|-p separate -c lzw|libtiff|0"
  "rgb16-none|rgb16.tif|-|libtiff|0"
  "rgb16-big-endian|rgb16.tif|-B|libtiff|0"
  "rgb16-lzw-predictor|rgb16.tif|-c lzw:2|libtiff|0"
  "rgb16-big-endian-lzw-predictor|rgb16.tif|-B -c lzw:2|libtiff|0"
  "rgba-none|rgba.tif|-|im|0"
  "rgba-lzw-predictor|rgba.tif|-c lzw:2|im|0"
  "grey8-none|grey8.tif|-|libtiff|0"
  "grey8-lzw-predictor|grey8.tif|-c lzw:2|libtiff|0"
  "grey8-packbits-big-endian|grey8.tif|-B -c packbits|libtiff|0"
  "grey8-jpeg|grey8.tif|-c jpeg|libtiff|0"
  "grey8-tiles|grey8.tif|-t -w 16 -l 16|libtiff|0"
  "grey16-none|grey16.tif|-|libtiff|0"
  "grey16-big-endian-lzw|grey16.tif|-B -c lzw|libtiff|0"
  "grey4-none|grey4.tif|-|libtiff|0"
  "grey4-packbits|grey4.tif|-c packbits|libtiff|0"
  "palette4-none|pal4.tif|-|libtiff|0"
  "palette8-lzw|pal8.tif|-c lzw|libtiff|0"
  "palette8-big-endian|pal8.tif|-B|libtiff|0"
  "cmyk-none|cmyk.tif|-|libtiff|1"
  "cmyk-lzw|cmyk.tif|-c lzw|libtiff|1"
  "cielab-none|lab.tif|-|im|3"
  "cielab-warm|lab-warm.tif|-|im|0.8"
  "bilevel-none|white-is-zero.tif|-|libtiff|0"
  "bilevel-black-is-zero|black-is-zero.tif|-|libtiff|0"
  "bilevel-packbits|white-is-zero.tif|-c packbits|libtiff|0"
  "bilevel-lzw|black-is-zero.tif|-c lzw|libtiff|0"
  "bilevel-tiles|white-is-zero.tif|-t -w 16 -l 16|libtiff|0"
  "g3-1d|white-is-zero.tif|-c g3|libtiff|0"
  "g3-2d|white-is-zero.tif|-c g3:2d|libtiff|0"
  "g3-1d-fill-order-2|white-is-zero.tif|-c g3 -f lsb2msb|libtiff|0"
  "g3-2d-strips|white-is-zero.tif|-c g3:2d -r 5|libtiff|0"
  "g4|white-is-zero.tif|-c g4|libtiff|0"
  "g4-fill-order-2-big-endian|white-is-zero.tif|-c g4 -f lsb2msb -B|libtiff|0"
  "g3-1d-black-is-zero|black-is-zero.tif|-c g3|libtiff|0"
  "g3-2d-black-is-zero|black-is-zero.tif|-c g3:2d|libtiff|0"
  "g4-black-is-zero|black-is-zero.tif|-c g4|libtiff|0")

foreach(entry ${matrix})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 source)
  list(GET parts 2 how)
  list(GET parts 3 reference)
  list(GET parts 4 fuzz)
  if(how STREQUAL "-")
    configure_file("${WORK}/${source}" "${WORK}/${name}.tif" COPYONLY)
  elseif(how MATCHES "^im:")
    string(SUBSTRING "${how}" 3 -1 sw)
    separate_arguments(sw)
    run(${im} ${source} ${sw} ${name}.tif)
  else()
    separate_arguments(how)
    run(/usr/bin/tiffcp ${how} ${source} ${name}.tif)
  endif()
  if(reference STREQUAL "libtiff")
    run(/usr/bin/tiff2rgba -c none ${name}.tif ${name}-ref.tif)
    run(${im} ${name}-ref.tif -alpha off ${name}-ref.png)
  else()
    run(${im} ${name}.tif ${name}-ref.png)
  endif()
endforeach()
foreach(entry ${matrix})
  string(REGEX REPLACE "\\|.*" "" name "${entry}")
  run("${IECONVERT}" ${name}.tif ${name}.png)
endforeach()
ieconvert_flush()
foreach(entry ${matrix})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 3 reference)
  list(GET parts 4 fuzz)
  set(fz "")
  if(NOT fuzz STREQUAL "0")
    set(fz -fuzz ${fuzz}%)
  endif()
  execute_process(COMMAND /usr/bin/compare -metric AE ${fz} ${name}.png ${name}-ref.png null:
                  WORKING_DIRECTORY "${WORK}" OUTPUT_QUIET ERROR_VARIABLE ae)
  string(STRIP "${ae}" ae)
  if(NOT ae STREQUAL "0")
    string(APPEND failures "${name}: ${ae} pixels differ from ${reference}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
