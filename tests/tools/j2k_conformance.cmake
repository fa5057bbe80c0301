# JPEG 2000 through ieconvert. Our JP2 and J2K files must be accepted by
# opj_dump and decode in opj_decompress to exactly the pixels we wrote and
# read back; lossless files of opj_compress must read as their source. Cut
# and flipped files end in a clear failure (status 1), never a crash or a
# sanitizer report.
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

function(expect_same a b what)
  differing(${a} ${b} ae)
  if(NOT ae STREQUAL "0")
    string(APPEND failures "${what}: ${ae} pixels differ\n")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

set(im /usr/bin/convert)
run(${im} -size 123x77 gradient:navy-gold -fill white -draw "rectangle 20,20 60,50" -fill red
    -draw "circle 90,40 90,20" -type TrueColor -depth 8 in.ppm)
run(${im} in.ppm -type TrueColor BMP3:in.bmp)
run(${im} in.ppm -colorspace Gray -depth 8 grey.pgm)

foreach(ext jp2 j2k)
  # Ours, colour and grey, through the OpenJPEG tools.
  run("${IECONVERT}" in.bmp ours.${ext})
  run(/usr/bin/opj_dump -i ours.${ext})
  run(/usr/bin/opj_decompress -i ours.${ext} -o ours-opj-${ext}.ppm)
  run("${IECONVERT}" ours.${ext} ours-back-${ext}.bmp)
  expect_same(ours-back-${ext}.bmp ours-opj-${ext}.ppm "our ${ext}: opj_decompress against our reader")
  expect_same(ours-back-${ext}.bmp in.ppm "our ${ext}: read back against the source")
  run("${IECONVERT}" in.bmp grey.${ext} J2000_COLORSPACE=0)
  run(/usr/bin/opj_decompress -i grey.${ext} -o grey-opj-${ext}.pgm)
  run("${IECONVERT}" grey.${ext} grey-back-${ext}.bmp)
  expect_same(grey-back-${ext}.bmp grey-opj-${ext}.pgm "our grey ${ext}: opj_decompress against our reader")

  # Theirs, lossless.
  run(/usr/bin/opj_compress -i in.ppm -o theirs.${ext})
  run("${IECONVERT}" theirs.${ext} theirs-${ext}.bmp)
  expect_same(theirs-${ext}.bmp in.ppm "opj_compress ${ext}: our reading against the source")
  run(/usr/bin/opj_compress -i grey.pgm -o theirs-grey.${ext})
  run("${IECONVERT}" theirs-grey.${ext} theirs-grey-${ext}.bmp)
  expect_same(theirs-grey-${ext}.bmp grey.pgm "opj_compress grey ${ext}: our reading against the source")

  # Cut and flipped copies of ours.
  run(/usr/bin/python3 -c "
import sys
d = open('ours.${ext}', 'rb').read()
for n in (10, 24, 60, 200, 1000, 3000):
    open('cut-%d.${ext}' % n, 'wb').write(d[:n])
for at in (10, 45, 65, 85, 125, 200, 450, 750):
    b = bytearray(d)
    if at < len(b):
        b[at] ^= 0x5A
        open('flip-%d.${ext}' % at, 'wb').write(bytes(b))
")
  file(GLOB cuts RELATIVE "${WORK}" "${WORK}/cut-*.${ext}" "${WORK}/flip-*.${ext}")
  list(APPEND damaged ${cuts})
endforeach()

foreach(d ${damaged})
  run_ends("${IECONVERT}" ${d} out.bmp)
endforeach()
ieconvert_flush()

file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "JPEG 2000 through ieconvert:\n${failures}")
endif()
