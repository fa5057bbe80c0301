# The formats of the test plug-in library through ieconvert: a picture saved
# in each of them arrives as the plug-in's file layout, comes back with its
# pixels under its own extension and under a foreign one (found by content),
# the write-only format cannot be read, and without its plug-in (or with a
# library loaded twice, or one lacking an export) ieconvert fails cleanly.
# Variables: IECONVERT (the program), PLUGIN and PLUGIN_INCOMPLETE (the test
# plug-in libraries), WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")

include("${CMAKE_CURRENT_LIST_DIR}/conformance_run.cmake")

file(WRITE "${WORK}/source.py" [=[
from PIL import Image
im = Image.new('RGB', (19, 7))
im.putdata([(x * 13 % 256, y * 36, (x * y * 7) % 256) for y in range(7) for x in range(19)])
im.save('source.png')
]=])
run(/usr/bin/python3 source.py)

set(p "--plugin=${PLUGIN}")
foreach(ext xrst xgry xwrt)
  run("${IECONVERT}" "${p}" source.png "ours.${ext}")
endforeach()
file(COPY_FILE "${WORK}/ours.xrst" "${WORK}/raster.dat")
file(COPY_FILE "${WORK}/ours.xgry" "${WORK}/grey.bin")
run("${IECONVERT}" "${p}" ours.xrst back-xrst.png)
run("${IECONVERT}" "${p}" ours.xgry back-xgry.png)
run("${IECONVERT}" "${p}" raster.dat back-raster-dat.png)
run("${IECONVERT}" "${p}" grey.bin back-grey-bin.png)

run_fails("${IECONVERT}" "${p}" ours.xwrt no-reader.png)
run_fails("${IECONVERT}" ours.xrst no-plugin.png)
run_fails("${IECONVERT}" raster.dat no-plugin-by-content.png)
run_fails("${IECONVERT}" "${p}" "${p}" source.png twice.xrst)
run_fails("${IECONVERT}" "--plugin=${PLUGIN_INCOMPLETE}" source.png incomplete.xrst)

file(WRITE "${WORK}/check.py" [=[
import struct, sys
from PIL import Image
src = Image.open('source.png').convert('RGB')
w, h = src.size
rgb = src.tobytes()
grey = bytes((r * 30 + g * 59 + b * 11) // 100 for r, g, b in src.getdata())
size = struct.pack('<II', w, h)
want = {'ours.xrst': b'XRST' + size + b'\x05' + rgb,
        'ours.xwrt': b'XWRT' + size + rgb,
        'ours.xgry': b'XGRY' + size + b'\0\0' + grey}
bad = []
for name, data in want.items():
    if open(name, 'rb').read() != data:
        bad.append('%s: not the plug-in layout of the source' % name)
for name, pixels in [('back-xrst.png', rgb), ('back-raster-dat.png', rgb),
                     ('back-xgry.png', bytes(v for g in grey for v in (g, g, g))),
                     ('back-grey-bin.png', bytes(v for g in grey for v in (g, g, g)))]:
    im = Image.open(name).convert('RGB')
    if im.size != (w, h) or im.tobytes() != pixels:
        bad.append('%s: pixels differ from the source' % name)
if bad:
    sys.exit('\n'.join(bad))
]=])
run(/usr/bin/python3 check.py)
if(NOT failures)
  file(REMOVE_RECURSE "${WORK}")
endif()
if(failures)
  message(FATAL_ERROR "Plug-in formats through ieconvert:\n${failures}")
endif()
