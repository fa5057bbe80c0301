# PngSuite file by file through ieconvert. Every valid file is loaded and
# saved as 8-bit RGB (RGBA where the load kept alpha); Pillow must decode the
# source to the same pixels (16-bit samples by their high byte, alpha compared
# where we kept it; a low-depth grey key at the samples' scale). Every x* file must fail with a clear reason. The
# robustness folder's damaged PNGs are in ieconvert_never_crashes.
# Variables: IECONVERT (the program), SUITE (PngSuite folder), WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")
file(GLOB files RELATIVE "${SUITE}" "${SUITE}/*.png")
list(SORT files)
foreach(name ${files})
  execute_process(COMMAND "${IECONVERT}" "${SUITE}/${name}" "${WORK}/ours-${name}" SAMPLESPERPIXEL=3 BITSPERSAMPLE=8
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err TIMEOUT 60)
  if(err MATCHES "Sanitizer|runtime error")
    string(APPEND failures "${name}: ${err}\n")
  elseif(name MATCHES "^x")
    if(NOT rc STREQUAL "1" OR NOT err MATCHES "cannot be read")
      string(APPEND failures "${name}: not refused (${rc} ${err})\n")
    endif()
  elseif(NOT rc STREQUAL "0")
    string(APPEND failures "${name}: ${rc} ${err}\n")
  endif()
endforeach()

file(WRITE "${WORK}/check.py" [=[
import os, sys
from PIL import Image
suite, work = sys.argv[1], sys.argv[2]
bad = []
def reference(path):
    im = Image.open(path)
    im.load()
    depth = open(path, 'rb').read(25)[24]
    if im.mode == 'L' and depth < 8 and 'transparency' in im.info:
        # Pillow keeps the grey key of a 1-, 2- or 4-bit tRNS at the file's
        # scale while it scales the samples; compare at the samples' scale.
        im.info['transparency'] = im.info['transparency'] * 255 // ((1 << depth) - 1)
    if im.mode.startswith('I'):
        # 16-bit grey: the high byte of each sample.
        g = Image.new('L', im.size)
        g.putdata([v >> 8 for v in im.getdata()])
        return g
    return im
for name in sorted(os.listdir(suite)):
    if not name.endswith('.png') or name.startswith('x'):
        continue
    ours_path = os.path.join(work, 'ours-' + name)
    if not os.path.exists(ours_path):
        continue
    ref = reference(os.path.join(suite, name))
    ours = Image.open(ours_path)
    if ours.size != ref.size:
        bad.append('%s: size %s, Pillow %s' % (name, ours.size, ref.size)); continue
    mode = 'RGBA' if ours.mode == 'RGBA' else 'RGB'
    if ours.convert(mode).tobytes() != ref.convert(mode).tobytes():
        bad.append('%s: pixels differ from Pillow (%s)' % (name, mode))
if bad:
    sys.exit('\n'.join(bad))
]=])
execute_process(COMMAND /usr/bin/python3 "${WORK}/check.py" "${SUITE}" "${WORK}" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc STREQUAL "0")
  string(APPEND failures "${err}\n")
endif()
if(failures)
  message(FATAL_ERROR "PngSuite:\n${failures}")
endif()
file(REMOVE_RECURSE "${WORK}")
