# GIF checks file by file through ieconvert. ImageMagick makes the inputs (a
# many-coloured 24-bit screen as BMP, interlaced, transparent and commented
# GIFs, a three-frame animation); ieconvert loads each and saves it as GIF
# with the parameters the load left (interlace, transparency and comments
# carry over). Pillow must decode every GIF we wrote as we decode it, keep
# the comments, and gifsicle --info must accept it. The robustness folder's
# damaged GIFs are in ieconvert_never_crashes.
# Variables: IECONVERT (the program), WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures "")

include("${CMAKE_CURRENT_LIST_DIR}/conformance_run.cmake")

string(REPEAT "x" 255 c255)
string(REPEAT "y" 300 c300)
set(im /usr/bin/convert)
run(${im} -size 400x300 gradient:navy-gold -fill white -draw "rectangle 20,20 200,120" -fill black
    -draw "text 30,60 'Dolmarin'" -type TrueColor BMP3:screen.bmp)
run(${im} -size 97x61 gradient:red-blue -colors 200 -interlace GIF interlaced.gif)
run(${im} -size 64x40 xc:none -fill teal -draw "circle 32,20 32,5" transparent.gif)
run(${im} -size 30x20 xc:orange -comment "c" comment-1.gif)
run(${im} -size 30x20 xc:orange -comment "${c255}" comment-255.gif)
run(${im} -size 30x20 xc:orange -comment "${c300}" comment-300.gif)
run(${im} -dispose none -size 60x40 xc:red -dispose background -page +5+5 -size 20x10 xc:blue
    -dispose none -page +30+20 -size 10x10 xc:lime animation.gif)
foreach(name screen.bmp interlaced.gif transparent.gif comment-1.gif comment-255.gif comment-300.gif animation.gif)
  get_filename_component(base "${name}" NAME_WE)
  run("${IECONVERT}" "${name}" "ours-${base}.gif")
  # Our own decoding of what we wrote, for Pillow to compare with.
  run("${IECONVERT}" "ours-${base}.gif" "back-${base}.bmp")
endforeach()
# Saved onto itself, the animation keeps every frame.
file(COPY_FILE "${WORK}/animation.gif" "${WORK}/same.gif")
run("${IECONVERT}" same.gif same.gif)
foreach(name screen interlaced transparent comment-1 comment-255 comment-300 animation)
  run(gifsicle --info "ours-${name}.gif")
endforeach()

file(WRITE "${WORK}/check.py" [=[
import sys
from PIL import Image
bad = []
def rgba(name):
    return Image.open(name).convert('RGBA')
for base in ['screen', 'interlaced', 'transparent', 'comment-1', 'comment-255', 'comment-300', 'animation']:
    ours = rgba('ours-%s.gif' % base)
    back = Image.open('back-%s.bmp' % base).convert('RGB')
    if ours.size != back.size:
        bad.append('%s: size %s, ours %s' % (base, ours.size, back.size)); continue
    o, b = ours.tobytes(), back.tobytes()
    for i in range(ours.size[0] * ours.size[1]):
        if o[i*4+3] and o[i*4:i*4+3] != b[i*3:i*3+3]:
            bad.append('%s: pixel %d differs' % (base, i)); break
    if base != 'screen':
        src = rgba(base + '.gif').tobytes()
        if [src[i*4+3] == 0 for i in range(len(src) // 4)] != [o[i*4+3] == 0 for i in range(len(o) // 4)]:
            bad.append('%s: transparency differs from the input' % base)
for base, want in [('interlaced', True), ('screen', False)]:
    if bool(Image.open('ours-%s.gif' % base).tile[0][3][1]) != want:
        bad.append('%s: interlace flag' % base)
for n in ['1', '255', '300']:
    want = Image.open('comment-%s.gif' % n).info.get('comment')
    got = Image.open('ours-comment-%s.gif' % n).info.get('comment')
    if got != want:
        bad.append('comment-%s: %r instead of %r' % (n, got and got[:20], want and want[:20]))
same, src = Image.open('same.gif'), Image.open('animation.gif')
if same.n_frames != src.n_frames:
    bad.append('same: %d frames of %d' % (same.n_frames, src.n_frames))
else:
    for i in range(src.n_frames):
        same.seek(i); src.seek(i)
        if same.convert('RGBA').tobytes() != src.convert('RGBA').tobytes():
            bad.append('same: frame %d differs' % i)
if bad:
    sys.exit('\n'.join(bad))
]=])
run(/usr/bin/python3 check.py)
file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "GIF conformance:\n${failures}")
endif()
