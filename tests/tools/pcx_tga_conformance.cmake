# TGA, PCX and DCX file by file through ieconvert. The TGA 2.0 conformance
# files and the TGAs with PNG renderings load (saved by us as 8-bit RGB or
# RGBA PNG) to the pixels Pillow decodes and to the renderings. The TGAs,
# PCXs and DCXs we write from ImageMagick-made inputs (a many-coloured
# screen, a transparent picture, a two-colour picture) must be read alike by
# Pillow, ImageMagick and our own reader.
# Variables: IECONVERT (the program), TGADATA (TGA test data folder), WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")

include(${CMAKE_CURRENT_LIST_DIR}/conformance_run.cmake)

set(im /usr/bin/convert)
run(${im} -size 320x200 gradient:navy-gold -fill white -draw "rectangle 20,20 200,120" -fill black
    -draw "text 30,60 'Dolmarin'" -type TrueColor BMP3:screen.bmp)
run(${im} -size 61x37 xc:none -fill teal -draw "circle 30,18 30,4" -fill "rgba(255,0,0,0.5)"
    -draw "rectangle 0,0 20,10" PNG32:alpha.png)
run(${im} -size 45x21 xc:white -fill black -draw "rectangle 5,5 30,15" -type Bilevel BMP3:mono.bmp)
file(GLOB_RECURSE tgas "${TGADATA}/*.tga")
foreach(path ${tgas})
  get_filename_component(base "${path}" NAME_WE)
  run("${IECONVERT}" "${path}" "in-${base}.png" SAMPLESPERPIXEL=3 BITSPERSAMPLE=8)
endforeach()
# Each written file is also decoded by ImageMagick and by us, as PNG for
# Pillow to compare. (1-bit TGAs are left out: ImageMagick refuses them.)
set(outputs "")
macro(written input output)
  run("${IECONVERT}" "${input}" "${output}" ${ARGN})
  run("${IECONVERT}" "${output}" "back-${output}.png" SAMPLESPERPIXEL=3 BITSPERSAMPLE=8)
  list(APPEND outputs "${output}")
endmacro()
written(screen.bmp ours-24.tga)
written(screen.bmp ours-24raw.tga TGA_COMPRESSED=0)
written(alpha.png ours-32.tga SAMPLESPERPIXEL=3)
written(screen.bmp ours-8.tga SAMPLESPERPIXEL=1 BITSPERSAMPLE=8)
written(screen.bmp ours-grey.tga SAMPLESPERPIXEL=1 BITSPERSAMPLE=8 TGA_GRAYLEVEL=1)
written(screen.bmp ours-24.pcx SAMPLESPERPIXEL=3 BITSPERSAMPLE=8)
written(screen.bmp ours-24raw.pcx SAMPLESPERPIXEL=3 BITSPERSAMPLE=8 PCX_COMPRESSION=0)
written(screen.bmp ours-8.pcx SAMPLESPERPIXEL=1 BITSPERSAMPLE=8)
written(mono.bmp ours-1.pcx SAMPLESPERPIXEL=1 BITSPERSAMPLE=1)
written(screen.bmp ours.dcx SAMPLESPERPIXEL=3 BITSPERSAMPLE=8)
foreach(output ${outputs})
  run(${im} "${output}" "PNG32:im-${output}.png")
endforeach()

file(WRITE "${WORK}/check.py" [=[
import glob, os, sys
from PIL import Image
tgadata = sys.argv[1]
bad = []
def same(a, b, mode):
    return a.size == b.size and a.convert(mode).tobytes() == b.convert(mode).tobytes()
for path in sorted(glob.glob(os.path.join(tgadata, '**', '*.tga'), recursive=True)):
    base = os.path.splitext(os.path.basename(path))[0]
    ours = Image.open('in-%s.png' % base)
    mode = 'RGBA' if ours.mode == 'RGBA' else 'RGB'
    try:
        pil = Image.open(path)
        pil.load()
    except Exception:
        pil = None  # colour maps of 32-bit entries are beyond this Pillow
    if pil is not None and not same(ours, pil, mode):
        bad.append('%s: differs from Pillow' % base)
    rendering = path[:-4] + '.png'
    if os.path.exists(rendering) and not same(ours, Image.open(rendering), 'RGBA'):
        bad.append('%s: differs from its rendering' % base)
    if pil is None and not os.path.exists(rendering):
        bad.append('%s: nothing to compare with' % base)
for out in sorted(glob.glob('ours-*')):
    im = Image.open('im-%s.png' % out)
    back = Image.open('back-%s.png' % out)
    mode = 'RGBA' if back.mode == 'RGBA' else 'RGB'
    if out.endswith('raw.pcx'):
        # Pillow takes every PCX for run-length coded: ImageMagick alone.
        if not same(im, back, mode):
            bad.append('%s: ImageMagick and our reader differ' % out)
        continue
    pil = Image.open(out)
    # This ImageMagick shows every 1-bit PCX inverted, Pillow's own too.
    if out != 'ours-1.pcx' and not same(pil, im, mode):
        bad.append('%s: Pillow and ImageMagick differ' % out)
    if not same(pil, back, mode):
        bad.append('%s: Pillow and our reader differ' % out)
if bad:
    sys.exit('\n'.join(bad))
]=])
run(/usr/bin/python3 check.py "${TGADATA}")
if(failures)
  message(FATAL_ERROR "TGA, PCX and DCX:\n${failures}")
endif()
file(REMOVE_RECURSE "${WORK}")
