# PBM, PGM, PPM and WBMP file by file through ieconvert. Files of every form
# (plain and raw, maximum values 1, 15, 100, 255, 1000 and 65535) made by
# ImageMagick and netpbm load to the pixels Pillow and ImageMagick decode,
# within one level where the maximum is not 255 (they round, we truncate)
# and exactly where it is. The files we write (P4, P5, P6 at 8 and 16 bits,
# WBMP) are accepted by netpbm and decode in Pillow, ImageMagick and our own
# reader to the source's pixels; a 300 x 100 WBMP comes out as its top-left
# 255 x 85. Cut and damaged files are refused with a reason.
# Variables: IECONVERT (the program), WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")

include(${CMAKE_CURRENT_LIST_DIR}/conformance_run.cmake)

set(im /usr/bin/convert)
# Odd widths, so that rows of bits end inside a byte.
run(${im} -size 67x45 gradient:navy-gold -fill white -draw "circle 30,20 30,5" -fill "rgb(200,30,90)"
    -draw "rectangle 40,2 60,12" -depth 8 -type TrueColor PNG24:colour.png)
run(${im} colour.png -colorspace Gray -depth 8 -type Grayscale PNG8:grey.png)
run(${im} -size 45x21 xc:white -fill black -draw "rectangle 5,5 30,15" -draw "line 0,20 44,0" -type Bilevel
    mono.png)
run(${im} -size 300x100 xc:white -fill black -draw "circle 150,50 150,10" -draw "rectangle 0,0 20,99"
    -type Bilevel wide.png)

# Inputs of every form; netpbm changes maximum values and makes plain text.
run(${im} mono.png -compress none pbm:p1.pbm)
run(${im} mono.png pbm:p4.pbm)
run(${im} grey.png -compress none pgm:p2.pgm)
run(${im} grey.png pgm:p5.pgm)
run(${im} colour.png -compress none ppm:p3.ppm)
run(${im} colour.png ppm:p6.ppm)
run(${im} colour.png -depth 16 ppm:p6-65535.ppm)
run(${im} grey.png -depth 16 pgm:p5-65535.pgm)
run(sh -c "pnmdepth 15 p6.ppm > p6-15.ppm")
run(sh -c "pnmdepth 1000 p6.ppm > p6-1000.ppm")
run(sh -c "pnmdepth 100 p5.pgm > p5-100.pgm")
run(sh -c "pnmdepth 1000 p5.pgm > p5-1000.pgm")
run(sh -c "pnmdepth 15 p5.pgm | pnmtoplainpnm > p2-15.pgm")
run(sh -c "pnmdepth 1000 p6.ppm | pnmtoplainpnm > p3-1000.ppm")
run(${im} mono.png wbmp:im.wbmp)
run(sh -c "pbmtowbmp p4.pbm > netpbm.wbmp")
run(${im} wide.png wbmp:wide-in.wbmp)
set(inputs p1.pbm p4.pbm p2.pgm p5.pgm p3.ppm p6.ppm p6-65535.ppm p5-65535.pgm p6-15.ppm p6-1000.ppm
    p5-100.pgm p5-1000.pgm p2-15.pgm p3-1000.ppm im.wbmp netpbm.wbmp wide-in.wbmp)
# ImageMagick's decoding of each input, then ours of them all in one go.
foreach(in ${inputs})
  run(${im} "${in}" -depth 8 "PNG24:im-${in}.png")
endforeach()
foreach(in ${inputs})
  run("${IECONVERT}" "${in}" "ours-${in}.png" SAMPLESPERPIXEL=3 BITSPERSAMPLE=8)
endforeach()

# What we write, with ImageMagick's decoding and our own of each.
set(written ours.ppm ours-16.ppm ours.pgm ours.pbm)
run("${IECONVERT}" colour.png ours.ppm SAMPLESPERPIXEL=3 BITSPERSAMPLE=8)
run("${IECONVERT}" colour.png ours-16.ppm SAMPLESPERPIXEL=3 BITSPERSAMPLE=16)
run("${IECONVERT}" grey.png ours.pgm SAMPLESPERPIXEL=1 BITSPERSAMPLE=8)
run("${IECONVERT}" mono.png ours.pbm SAMPLESPERPIXEL=1 BITSPERSAMPLE=1)
run("${IECONVERT}" mono.png ours.wbmp)
run("${IECONVERT}" wide.png ours-wide.wbmp)
foreach(output ${written})
  run(pamfile "${output}")
endforeach()
foreach(output ${written} ours.wbmp ours-wide.wbmp)
  run(${im} "${output}" -depth 8 "PNG24:im-${output}.png")
endforeach()
run(sh -c "wbmptopbm ours.wbmp > ours-wbmp.pbm")
foreach(output ${written} ours.wbmp)
  run("${IECONVERT}" "${output}" "back-${output}.png" SAMPLESPERPIXEL=3 BITSPERSAMPLE=8)
endforeach()

# Damaged files end in a clear failure: status 1 and the reason, no
# sanitizer report.
run(sh -c "head -c 6 p6.ppm > cut-header.ppm")
run(sh -c "head -c 9 p5-1000.pgm > cut-maxval.pgm")
run(sh -c "printf 'P2 2 2 0\\n1 2 3 4\\n' > maxval-0.pgm")
run(sh -c "printf 'P6 90000 90000 255\\n' > huge.ppm")
run(sh -c "printf 'P7 1 1 255\\n' > magic.ppm")
run(sh -c "printf '\\0\\0\\217\\377\\377\\177\\217\\377\\377\\177' > huge.wbmp")
run(sh -c "printf '\\1\\0\\1\\1\\377' > type-1.wbmp")
foreach(bad cut-header.ppm cut-maxval.pgm maxval-0.pgm huge.ppm magic.ppm huge.wbmp type-1.wbmp)
  run_refused("cannot be read" "${IECONVERT}" ${bad} refused.png)
endforeach()

file(WRITE "${WORK}/check.py" [=[
import sys
from PIL import Image
bad = []

def rgb(im):
    # Pillow gives 16-bit greys as 'I' scaled to 0..65535.
    if im.mode == 'I':
        return im.point(lambda v: v * 255 / 65535).convert('RGB')
    return im.convert('RGB')

def worst(a, b):
    if a.size != b.size:
        return 999
    return max(abs(p - q) for p, q in zip(a.tobytes(), b.tobytes()))

def expect(name, a, b, limit, what):
    d = worst(a, b)
    if d > limit:
        bad.append('%s: %s differ by %s' % (name, what, d))

inputs = sys.argv[1].split(';')
for name in inputs:
    ours = Image.open('ours-%s.png' % name).convert('RGB')
    exact = 0 if name in ('p1.pbm', 'p4.pbm', 'p2.pgm', 'p5.pgm', 'p3.ppm', 'p6.ppm') or 'wbmp' in name else 1
    expect(name, ours, Image.open('im-%s.png' % name).convert('RGB'), exact, 'ours and ImageMagick')
    if not name.endswith('.wbmp'):
        expect(name, ours, rgb(Image.open(name)), exact, 'ours and Pillow')

sources = {'ours.ppm': 'colour.png', 'ours-16.ppm': 'colour.png', 'ours.pgm': 'grey.png', 'ours.pbm': 'mono.png',
           'ours.wbmp': 'mono.png'}
for out, src in sources.items():
    s = Image.open(src).convert('RGB')
    expect(out, s, Image.open('back-%s.png' % out).convert('RGB'), 0, 'source and our reader')
    expect(out, s, Image.open('im-%s.png' % out).convert('RGB'), 0, 'source and ImageMagick')
    if out.endswith('.wbmp'):
        expect(out, s, Image.open('ours-wbmp.pbm').convert('RGB'), 0, 'source and netpbm')
    else:
        expect(out, s, rgb(Image.open(out)), 0, 'source and Pillow')
with open('ours.ppm', 'rb') as f:
    if not f.read().startswith(b'P6 67 45 255\n'):
        bad.append('ours.ppm: header')
wide = Image.open('im-ours-wide.wbmp.png').convert('RGB')
expect('ours-wide.wbmp', Image.open('wide.png').convert('RGB').crop((0, 0, 255, 85)), wide, 0, 'top-left crop')
if bad:
    sys.exit('\n'.join(bad))
]=])
run(/usr/bin/python3 check.py "${inputs}")
if(failures)
  message(FATAL_ERROR "PBM, PGM, PPM and WBMP:\n${failures}")
endif()
file(REMOVE_RECURSE "${WORK}")
