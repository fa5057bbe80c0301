# PngSuite file by file through ieconvert, with PNGs of our own that carry a
# tRNS chunk in every colour type and depth that allows one (grey 1 to 16
# bits, RGB 8 and 16, palette 1 to 8). Every valid file is loaded and saved as
# 8-bit RGB (RGBA where the load has alpha); Pillow must decode the source to
# the same pixels and alpha (16-bit samples by their high byte; a grey key
# compared at the file's scale), and ImageMagick to the same alpha. Every x*
# file must fail with a clear reason. The robustness folder's damaged PNGs
# are in ieconvert_never_crashes.
# Variables: IECONVERT (the program), SUITE (PngSuite folder), WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/keys")
set(failures "")

# The keyed files, written sample by sample: the key is a value the picture
# uses several times, palettes get an alpha table.
file(WRITE "${WORK}/keys.py" [=[
import struct, sys, zlib
out = sys.argv[1]
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
def save(name, colour_type, depth, rows, trns, plte=None):
    raw = b''
    for row in rows:
        samples = [s for px in row for s in (px if isinstance(px, tuple) else (px,))]
        raw += b'\0'
        if depth == 16:
            raw += b''.join(struct.pack('>H', s) for s in samples)
        elif depth == 8:
            raw += bytes(samples)
        else:
            bits = ''.join(format(s, '0%db' % depth) for s in samples)
            bits += '0' * (-len(bits) % 8)
            raw += bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    w, h = len(rows[0]), len(rows)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, colour_type, 0, 0, 0))
    if plte:
        data += chunk(b'PLTE', bytes(c for rgb in plte for c in rgb))
    data += chunk(b'tRNS', trns) + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
    open('%s/%s.png' % (out, name), 'wb').write(data)
W, H = 13, 5
for depth in (1, 2, 4, 8, 16):
    top = (1 << depth) - 1
    rows = [[(x + 3 * y) % (top + 1) if depth < 8 else ((x % 4) * 60 + (y % 2) * 30) * (top // 255)
             for x in range(W)] for y in range(H)]
    save('key-g%d' % depth, 0, depth, rows, struct.pack('>H', rows[1][2]))
for depth in (8, 16):
    scale = 257 if depth == 16 else 1
    rows = [[((x % 4) * 60 * scale, (y % 3) * 90 * scale, 200 * scale) for x in range(W)] for y in range(H)]
    save('key-rgb%d' % depth, 2, depth, rows, struct.pack('>HHH', *rows[1][2]))
for depth in (1, 2, 4, 8):
    n = 1 << depth
    plte = [(i * 37 % 256, (255 - i * 11) % 256, i * 90 % 256) for i in range(n)]
    if depth == 1:
        plte = [(0, 0, 0), (255, 255, 255)]  # black and white read packed when opaque
    rows = [[(x + 2 * y) % n for x in range(W)] for y in range(H)]
    save('key-p%d' % depth, 3, depth, rows, bytes([0, 100][:n]), plte)
]=])
execute_process(COMMAND /usr/bin/python3 "${WORK}/keys.py" "${WORK}/keys" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc STREQUAL "0")
  message(FATAL_ERROR "keyed PNGs: ${err}")
endif()

file(GLOB files RELATIVE "${SUITE}" "${SUITE}/*.png")
file(GLOB keyed RELATIVE "${WORK}/keys" "${WORK}/keys/*.png")
list(SORT files)
include("${CMAKE_CURRENT_LIST_DIR}/conformance_run.cmake")
foreach(name ${files} ${keyed})
  set(source "${SUITE}/${name}")
  if(name MATCHES "^key-")
    set(source "${WORK}/keys/${name}")
  endif()
  if(name MATCHES "^x")
    run_refused("cannot be read" "${IECONVERT}" "${source}" "${WORK}/ours-${name}")
  else()
    run("${IECONVERT}" "${source}" "${WORK}/ours-${name}" SAMPLESPERPIXEL=3 BITSPERSAMPLE=8)
  endif()
endforeach()
ieconvert_flush()

file(WRITE "${WORK}/check.py" [=[
import os, subprocess, sys
from PIL import Image
suite, work = sys.argv[1], sys.argv[2]
bad = []
def reference(path):
    im = Image.open(path)
    im.load()
    depth = open(path, 'rb').read(25)[24]
    key = im.info.get('transparency')
    if im.mode in ('1', 'L') and depth < 8 and key is not None:
        # Pillow keeps the grey key of a 1-, 2- or 4-bit tRNS at the file's
        # scale while it scales the samples; compare at the samples' scale.
        im.info['transparency'] = key * 255 // ((1 << depth) - 1)
    if im.mode.startswith('I'):
        # 16-bit grey: the high byte of each sample; Pillow's own RGBA of a
        # keyed one clips the samples, so the key is matched here.
        return [(v >> 8, v >> 8, v >> 8, 0 if v == key else 255) for v in im.getdata()]
    return list(im.convert('RGBA').getdata())
def magick_alpha(path):
    return subprocess.run(['/usr/bin/convert', path, '-alpha', 'extract', '-depth', '8', 'gray:-'],
                          capture_output=True, check=True).stdout
sources = [(n, os.path.join(suite, n)) for n in sorted(os.listdir(suite))]
sources += [(n, os.path.join(work, 'keys', n)) for n in sorted(os.listdir(os.path.join(work, 'keys')))]
for name, path in sources:
    if not name.endswith('.png') or name.startswith('x'):
        continue
    ours_path = os.path.join(work, 'ours-' + name)
    if not os.path.exists(ours_path):
        continue
    ours = Image.open(ours_path)
    if ours.size != Image.open(path).size:
        bad.append('%s: size %s, Pillow %s' % (name, ours.size, Image.open(path).size)); continue
    got = list(ours.convert('RGBA').getdata())
    if got != reference(path):
        bad.append('%s: pixels or alpha differ from Pillow' % name)
    if b'tRNS' in open(path, 'rb').read() and bytes(p[3] for p in got) != magick_alpha(path):
        bad.append('%s: alpha differs from ImageMagick' % name)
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
