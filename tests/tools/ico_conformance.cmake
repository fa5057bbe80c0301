# Icons and cursors through ieconvert. The icons we write at every depth
# (1, 4, 8, 24 and 32 bits, from a transparent, a many-coloured and a
# two-colour picture), ImageMagick's icons (a PNG-compressed 256-pixel image
# and 32-bit bitmaps) and Pillow's (PNG images) are read by us image by image
# and must match ImageMagick's and Pillow's decoding: the same alpha, and the
# same colour wherever a pixel is not transparent; so must a cursor made
# from one of ours. Cut and flipped copies of these files end
# in exit status 1 (a cut before the end of the image read) or 0, never in a
# crash, a sanitizer report or a hang.
# Variables: IECONVERT (the program), WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")

include(${CMAKE_CURRENT_LIST_DIR}/conformance_run.cmake)

set(im /usr/bin/convert)
run(${im} -size 61x37 xc:none -fill teal -draw "circle 30,18 30,4" -fill "rgba(255,0,0,0.5)"
    -draw "rectangle 0,0 20,10" PNG32:alpha.png)
run(${im} -size 80x60 gradient:navy-gold -fill white -draw "rectangle 10,10 50,30" -type TrueColor BMP3:screen.bmp)
run(${im} -size 45x21 xc:white -fill black -draw "rectangle 5,5 30,15" -type Bilevel BMP3:mono.bmp)
set(sizes ICO_SIZETABLE=32x32,16x16,48x48,24x24,256x256,40x30)
set(depths ICO_BITCOUNTTABLE=1,4,8,24,32,0)
run("${IECONVERT}" alpha.png ours-alpha.ico ${sizes} ${depths} SAMPLESPERPIXEL=1 BITSPERSAMPLE=4)
run("${IECONVERT}" screen.bmp ours-screen.ico ${sizes} ${depths} SAMPLESPERPIXEL=1 BITSPERSAMPLE=8)
run("${IECONVERT}" mono.bmp ours-mono.ico ${sizes} ${depths})
run(${im} alpha.png -define icon:auto-resize=256,48,16 im-alpha.ico)
run("${IECONVERT}" alpha.png one.ico ICO_SIZETABLE=32x32 ICO_BITCOUNTTABLE=8)

file(WRITE "${WORK}/prepare.py" [=[
import struct
from PIL import Image
Image.open('alpha.png').save('pil-alpha.ico', sizes=[(16, 16), (48, 48)])
# A cursor: one of our 8-bit icons with type 2 and the hot spot (5, 9).
d = bytearray(open('one.ico', 'rb').read())
d[2] = 2
d[10:14] = struct.pack('<HH', 5, 9)
open('ours.cur', 'wb').write(d)
# Each file's images, in directory order, one line per image: file, index.
names = ['ours-alpha.ico', 'ours-screen.ico', 'ours-mono.ico', 'im-alpha.ico', 'pil-alpha.ico', 'ours.cur']
with open('images.txt', 'w') as f:
    for n in names:
        count = struct.unpack('<H', open(n, 'rb').read()[4:6])[0]
        for i in range(count):
            f.write('%s:%d\n' % (n, i))
# Damaged copies: cuts (which must fail when they fall before the end of the
# first image) and flipped bytes.
with open('damaged.txt', 'w') as f:
    for n in ['ours-alpha.ico', 'im-alpha.ico', 'pil-alpha.ico', 'ours.cur']:
        data = open(n, 'rb').read()
        size, offset = struct.unpack('<II', data[14:22])
        needed = offset + size
        base = n.replace('.', '-')
        for k, cut in enumerate(sorted({1, 5, 6, 10, 21, 22, 30, offset + 3, offset + 39, offset + 40,
                                         (offset + needed) // 2, needed - 1})):
            out = 'cut-%s-%d.%s' % (base, k, n[-3:])
            open(out, 'wb').write(data[:cut])
            f.write('%s:%d\n' % (out, 1 if cut < needed else 2))
        for k, at in enumerate([2, 4, 8, 14, 18, offset, offset + 4, offset + 8, offset + 14,
                                offset + 20, len(data) // 2]):
            if at >= len(data):
                continue
            b = bytearray(data)
            b[at] ^= 0xFF if k % 2 else 0x80
            out = 'flip-%s-%d.%s' % (base, k, n[-3:])
            open(out, 'wb').write(b)
            f.write('%s:2\n' % out)
]=])
run(/usr/bin/python3 prepare.py)

# Ours, ImageMagick's and Pillow's decoding of every image.
file(STRINGS "${WORK}/images.txt" images)
foreach(line ${images})
  string(REPLACE ":" "-" tag "${line}")
  string(REGEX REPLACE ":.*" "" name "${line}")
  string(REGEX REPLACE ".*:" "" index "${line}")
  run(${im} "${name}[${index}]" "PNG32:im-${tag}.png")
endforeach()
foreach(line ${images})
  string(REPLACE ":" "-" tag "${line}")
  string(REGEX REPLACE ":.*" "" name "${line}")
  string(REGEX REPLACE ".*:" "" index "${line}")
  run("${IECONVERT}" "${name}" "ours-${tag}.png" "@ICO_IMAGEINDEX=${index}" SAMPLESPERPIXEL=3 BITSPERSAMPLE=8)
endforeach()

file(WRITE "${WORK}/check.py" [=[
import struct
from PIL import Image
bad = []
def same(a, b):
    a = a.convert('RGBA'); b = b.convert('RGBA')
    if a.size != b.size:
        return 'sizes %s and %s' % (a.size, b.size)
    for n, (p, q) in enumerate(zip(a.getdata(), b.getdata())):
        if p[3] != q[3] or (p[3] and p[:3] != q[:3]):
            return 'pixel %d: %s and %s' % (n, p, q)
    return None
def pillow_frames(name):
    im = Image.open(name)
    if im.format == 'CUR':
        return [im]
    ico = im.ico
    order = sorted(range(len(ico.entry)), key=lambda k: ico.entry[k]['offset'])
    return [ico.frame(k) for k in order]
frames = {}
for line in open('images.txt').read().split():
    name, index = line.split(':')
    tag = '%s-%s' % (name, index)
    ours = Image.open('ours-%s.png' % tag)
    for who, other in (('ImageMagick', Image.open('im-%s.png' % tag)),
                       ('Pillow', pillow_frames(name)[int(index)])):
        if name.endswith('.cur') and who == 'Pillow':
            # Pillow's cursors leave out the AND mask: colours where opaque.
            o, q = ours.convert('RGBA'), other.convert('RGBA')
            if any(p[:3] != r[:3] for p, r in zip(o.getdata(), q.getdata()) if p[3]):
                bad.append('%s: Pillow and our reader differ' % tag)
            continue
        why = same(ours, other)
        if why:
            bad.append('%s: %s and our reader differ: %s' % (tag, who, why))
# Every depth of ours was written and listed so (ImageMagick's identify too).
for name in ('ours-alpha.ico', 'ours-screen.ico'):
    d = open(name, 'rb').read()
    depths = [struct.unpack('<H', d[6 + 16 * i + 6:6 + 16 * i + 8])[0] or
              {2: 1, 16: 4, 255: 8}[d[6 + 16 * i + 2]] for i in range(6)]
    if depths[:5] != [1, 4, 8, 24, 32]:
        bad.append('%s: depths %s' % (name, depths))
if open('ours-alpha.ico', 'rb').read()[6 + 16 * 5 + 2] != 16:
    bad.append('ours-alpha.ico: bit count 0 did not take the pair (1, 4)')
# The PNG-compressed image of ImageMagick's icon was read as such.
if Image.open('ours-im-alpha.ico-0.png').size != (256, 256):
    bad.append('im-alpha.ico: the 256-pixel PNG image was not read')
if bad:
    raise SystemExit('\n'.join(bad))
]=])
run(/usr/bin/python3 check.py)
run(/usr/bin/identify ours-alpha.ico)

# Damaged files: status 1 (ieconvert's "cannot be read") where a cut falls
# before the end of the first image, 0 or 1 otherwise; never a sanitizer
# report.
file(STRINGS "${WORK}/damaged.txt" damaged)
foreach(line ${damaged})
  string(REGEX REPLACE ":.*" "" name "${line}")
  string(REGEX REPLACE ".*:" "" only "${line}")
  if(only STREQUAL "1")
    run_fails("${IECONVERT}" "${name}" out.png)
  else()
    run_ends("${IECONVERT}" "${name}" out.png)
  endif()
endforeach()
ieconvert_flush()

if(failures)
  message(FATAL_ERROR "ICO and CUR:\n${failures}")
endif()
file(REMOVE_RECURSE "${WORK}")
