# TIFFs we write, file by file through ieconvert: every compression and layout
# the writer offers, from pictures ImageMagick makes. Each must pass
# "tiffinfo -D" without a word on the error stream, and decode in Pillow and
# in libtiff (tiff2rgba) to the pixels of the picture (JPEG within a mean of
# 6 levels, CMYK within 2; libtiff premultiplies alpha, so RGBA is checked on
# opaque pixels there).
# Variables: IECONVERT (the program), WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")

include("${CMAKE_CURRENT_LIST_DIR}/conformance_run.cmake")

set(im /usr/bin/convert)
run(${im} -size 67x45 gradient:navy-gold -fill white -draw "rectangle 10,10 30,30" -fill red
    -draw "circle 50,22 50,12" -type TrueColor -depth 8 PNG24:rgb.png)
run(${im} -size 67x45 xc:none -fill teal -draw "circle 30,20 30,4" -fill "rgba(255,0,0,0.5)"
    -draw "rectangle 40,5 60,40" PNG32:rgba.png)
run(${im} -size 67x45 xc:white -fill black -draw "rectangle 5,5 30,15" -draw "circle 50,30 50,20"
    -type Bilevel PNG24:bilevel.png)
run(${im} -size 67x45 xc:orange -fill navy -draw "rectangle 5,5 30,15" -fill green -draw "circle 50,30 50,20"
    PNG24:four.png)
run(${im} -size 67x45 gradient:black-white PNG24:grey.png)

# TIFF_COMPRESSION: 0 none, 1 modified Huffman, 2 G3 1D, 3 G3 2D, 4 G4, 5 LZW,
# 6 old JPEG (not offered as a file layout), 7 JPEG, 8 PackBits.
# TIFF_PHOTOMETINTEPRET: 1 BlackIsZero, 2 RGB, 3 palette, 5 CMYK.
# name | input | parameters
set(matrix
  "rgb-none|rgb.png|TIFF_COMPRESSION=0"
  "rgb-lzw|rgb.png|TIFF_COMPRESSION=5"
  "rgb-packbits|rgb.png|TIFF_COMPRESSION=8"
  "rgb-jpeg|rgb.png|TIFF_COMPRESSION=7"
  "rgba-none|rgba.png|TIFF_COMPRESSION=0"
  "rgba-lzw|rgba.png|TIFF_COMPRESSION=5"
  "cmyk-lzw|rgb.png|TIFF_COMPRESSION=5 TIFF_PHOTOMETINTEPRET=5"
  "palette-8|four.png|SAMPLESPERPIXEL=1 BITSPERSAMPLE=8 TIFF_PHOTOMETINTEPRET=3 TIFF_COMPRESSION=5"
  "palette-4|four.png|SAMPLESPERPIXEL=1 BITSPERSAMPLE=4 TIFF_PHOTOMETINTEPRET=3 TIFF_COMPRESSION=8"
  "grey-8|grey.png|SAMPLESPERPIXEL=1 BITSPERSAMPLE=8 TIFF_PHOTOMETINTEPRET=1 TIFF_COMPRESSION=0"
  "bilevel-none|bilevel.png|SAMPLESPERPIXEL=1 BITSPERSAMPLE=1 TIFF_COMPRESSION=0"
  "bilevel-mh|bilevel.png|SAMPLESPERPIXEL=1 BITSPERSAMPLE=1 TIFF_COMPRESSION=1"
  "bilevel-g3-1d|bilevel.png|SAMPLESPERPIXEL=1 BITSPERSAMPLE=1 TIFF_COMPRESSION=2"
  "bilevel-g3-1d-fill2|bilevel.png|SAMPLESPERPIXEL=1 BITSPERSAMPLE=1 TIFF_COMPRESSION=2 TIFF_FILLORDER=2"
  "bilevel-g3-2d|bilevel.png|SAMPLESPERPIXEL=1 BITSPERSAMPLE=1 TIFF_COMPRESSION=3"
  "bilevel-g4|bilevel.png|SAMPLESPERPIXEL=1 BITSPERSAMPLE=1 TIFF_COMPRESSION=4"
  "bilevel-lzw|bilevel.png|SAMPLESPERPIXEL=1 BITSPERSAMPLE=1 TIFF_COMPRESSION=5"
)
set(listing "")
foreach(row ${matrix})
  string(REPLACE "|" ";" f "${row}")
  list(GET f 0 name)
  list(GET f 1 input)
  list(GET f 2 params)
  separate_arguments(params)
  run("${IECONVERT}" "${input}" "${name}.tif" ${params})
endforeach()
ieconvert_flush()
foreach(row ${matrix})
  string(REPLACE "|" ";" f "${row}")
  list(GET f 0 name)
  list(GET f 1 input)
  execute_process(COMMAND tiffinfo -D "${name}.tif" WORKING_DIRECTORY "${WORK}" OUTPUT_QUIET
                  ERROR_VARIABLE info_err)
  if(NOT info_err STREQUAL "")
    set(failures "${failures}${name}: tiffinfo -D: ${info_err}\n")
  endif()
  # tiff2rgba keeps the fill order, which Pillow does not take for RGBA.
  run(tiff2rgba -c none "${name}.tif" "rgba-${name}.tif")
  run(tiffcp -f msb2lsb "rgba-${name}.tif" "lib-${name}.tif")
  set(listing "${listing}${name} ${input}\n")
endforeach()
file(WRITE "${WORK}/list.txt" "${listing}")

file(WRITE "${WORK}/check.py" [=[
import sys
from PIL import Image
bad = []
for line in open('list.txt'):
    name, source = line.split()
    want = Image.open(source)
    alpha = want.mode in ('RGBA', 'LA') or 'transparency' in want.info
    mode = 'RGBA' if alpha else 'RGB'
    w = want.convert(mode).tobytes()
    for label, path in (('Pillow', name + '.tif'), ('libtiff', 'lib-' + name + '.tif')):
        got = Image.open(path).convert(mode).tobytes()
        if len(got) != len(w):
            bad.append('%s: %s size differs' % (name, label))
            continue
        if alpha and label == 'libtiff':
            # Premultiplied and divided out again: opaque pixels only.
            diffs = [abs(got[i + k] - w[i + k]) for i in range(0, len(w), 4) if w[i + 3] == 255 for k in range(4)]
        else:
            diffs = [abs(a - b) for a, b in zip(got, w)]
        # JPEG is lossy; CMYK goes through two conversions of one formula.
        mean = sum(diffs) / max(len(diffs), 1)
        worst = max(diffs, default=0)
        if ('jpeg' in name and mean > 6) or ('cmyk' in name and worst > 2) or \
                ('jpeg' not in name and 'cmyk' not in name and worst > 0):
            bad.append('%s: %s differs (mean %.2f, max %d)' % (name, label, mean, max(diffs, default=0)))
if bad:
    sys.exit('\n'.join(bad))
]=])
run(/usr/bin/python3 check.py)
if(failures)
  message(FATAL_ERROR "TIFF writing:\n${failures}")
endif()
file(REMOVE_RECURSE "${WORK}")
