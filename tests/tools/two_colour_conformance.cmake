# Pictures of one or two colours at one bit per sample, saved through
# ieconvert as GIF, PNG, TIFF and BMP with the parameters their load left (one
# bit per sample). Pillow must read back every colour of the source, and in
# GIF and PNG its transparency, from a file of one bit per sample: a
# two-entry palette, or grey for a black-and-white picture. A second trip
# loads each file we wrote and saves it as PNG, which must keep the same.
# Variables: IECONVERT (the program), WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")

include("${CMAKE_CURRENT_LIST_DIR}/conformance_run.cmake")

set(im /usr/bin/convert)
set(draw -fill "rgb(0,0,120)" -draw "rectangle 3,2 8,3")
# Blue on transparent: a two-entry table, the second entry the transparent one.
run(${im} -size 13x7 xc:white -fill blue -draw "rectangle 3,2 8,3" -transparent white bt.gif)
run(${im} -size 13x7 "xc:rgb(200,0,0)" ${draw} rn.gif)
run(${im} -size 13x7 xc:blue blue.gif)
run(${im} -size 13x7 xc:white -fill black -draw "rectangle 3,2 8,3" bw.gif)
# Pillow writes the 1-bit PNGs; the 1-bit palette TIFF (which neither Pillow
# nor ImageMagick writes) is put together here.
file(WRITE "${WORK}/sources.py" [=[
import struct
from PIL import Image
im = Image.new('P', (13, 7), 0)
for x in range(3, 9):
    im.putpixel((x, 2), 1)
    im.putpixel((x, 3), 1)
im.putpalette([200, 0, 0, 0, 0, 120])
im.save('rn.png', bits=1)
rows = b''.join(bytes([0x1F, 0x80]) if y in (2, 3) else bytes(2) for y in range(7))
colours = [200 * 257, 0, 0, 0, 0, 120 * 257]  # reds, greens, blues
entries = [(256, 4, 1, 13), (257, 4, 1, 7), (258, 3, 1, 1), (259, 3, 1, 1), (262, 3, 1, 3), (273, 4, 1, 8),
           (277, 3, 1, 1), (278, 4, 1, 7), (279, 4, 1, len(rows)), (320, 3, 6, 8 + len(rows))]
ifd = 8 + len(rows) + 12
data = b'II*\0' + struct.pack('<I', ifd) + rows + struct.pack('<6H', *colours)
data += struct.pack('<H', len(entries))
for tag, kind, count, value in entries:
    data += struct.pack('<HHI', tag, kind, count) + (struct.pack('<HH', value, 0) if kind == 3 and count == 1
                                                      else struct.pack('<I', value))
open('rn.tif', 'wb').write(data + struct.pack('<I', 0))
im.putpalette([0, 0, 0, 0, 160, 0])
im.save('gt.png', bits=1, transparency=0)
]=])
run(/usr/bin/python3 sources.py)

set(sources bt.gif rn.gif rn.tif rn.png gt.png blue.gif bw.gif)
foreach(source ${sources})
  string(REPLACE "." "-" base "${source}")
  foreach(ext gif png tif bmp)
    run("${IECONVERT}" "${source}" "ours-${base}.${ext}")
    run("${IECONVERT}" "ours-${base}.${ext}" "back-${base}-${ext}.png")
  endforeach()
endforeach()

file(WRITE "${WORK}/check.py" [=[
import struct, sys
from PIL import Image
sources = sys.argv[1:]
bad = []
def rgba(name):
    return list(Image.open(name).convert('RGBA').getdata())
def one_bit(name, ext):
    data = open(name, 'rb').read()
    if ext == 'gif':
        return data[10] & 0x87 == 0x80
    if ext == 'png':
        return data[24] == 1
    if ext == 'bmp':
        return struct.unpack('<H', data[28:30])[0] == 1
    return Image.open(name).tag_v2.get(258) in (1, (1,))
def kind(name, ext):
    # 'grey' for a bilevel file, 'palette' for a palette one.
    if ext == 'png':
        return {0: "grey", 3: "palette"}.get(open(name, "rb").read(26)[25])
    if ext == 'tif':
        return {0: 'grey', 1: 'grey', 3: 'palette'}.get(Image.open(name).tag_v2.get(262))
    return 'palette'
for source in sources:
    base = source.replace('.', '-')
    want = rgba(source)
    if not one_bit(source, source[-3:]):
        bad.append('%s: the source is not one bit per sample' % source)
    bw = {p[:3] for p in want if p[3]} <= {(0, 0, 0), (255, 255, 255)}
    for ext in ['gif', 'png', 'tif', 'bmp']:
        for name, keeps_alpha, check_bits in [('ours-%s.%s' % (base, ext), ext in ('gif', 'png'), True),
                                              ('back-%s-%s.png' % (base, ext), ext in ('gif', 'png'), False)]:
            got = rgba(name)
            if len(got) != len(want):
                bad.append('%s: size' % name); continue
            for i, (w, g) in enumerate(zip(want, got)):
                if w[3] == 0 and not keeps_alpha:
                    continue
                if (w[3] == 0) != (g[3] == 0) or (w[3] and w[:3] != g[:3]):
                    bad.append('%s: pixel %d is %s, the source %s' % (name, i, g, w)); break
            if check_bits and not one_bit(name, ext):
                bad.append('%s: not one bit per sample' % name)
            if check_bits and kind(name, ext) != ('grey' if bw and ext in ('png', 'tif') else 'palette'):
                bad.append('%s: %s, not %s' % (name, kind(name, ext), 'grey' if bw else 'palette'))
if bad:
    sys.exit('\n'.join(bad))
]=])
run(/usr/bin/python3 check.py ${sources})
file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "Two-colour round trips:\n${failures}")
endif()
