# Runs ieconvert on every file of a folder tree plus a few fixtures of our own
# (empty, one byte, random, missing) and fails when a run ends in anything but
# exit status 0 or 1: a crash, a sanitizer report or a hang.
# Variables: IECONVERT (the program), INPUTS (folder), WORK (scratch folder),
# METAFILE_FIXTURE (the metafile fixture writer).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/empty.png" "")
file(WRITE "${WORK}/one.bmp" "B")
string(RANDOM LENGTH 3000 RANDOM_SEED 7 noise)
file(WRITE "${WORK}/noise" "${noise}")
file(WRITE "${WORK}/header.tif" "TIFF\n")
file(GLOB_RECURSE inputs LIST_DIRECTORIES false "${INPUTS}/*")
list(APPEND inputs "${WORK}/empty.png" "${WORK}/one.bmp" "${WORK}/noise" "${WORK}/header.tif" "${WORK}/missing.gif")
set(failures "")
include("${CMAKE_CURRENT_LIST_DIR}/conformance_run.cmake")
# Metafiles that draw text (METAFILE_FIXTURE writes them): converted, and
# without a GUI application refused with the reason instead of an abort.
foreach(kind wmf emf)
  run("${METAFILE_FIXTURE}" ${kind} "${WORK}/text.${kind}")
  list(APPEND inputs "${WORK}/text.${kind}")
  run_refused("GUI application" "${IECONVERT}" --no-gui "${WORK}/text.${kind}" "${WORK}/text-${kind}.png")
  run("${IECONVERT}" "${WORK}/text.${kind}" "${WORK}/text-${kind}.png")
endforeach()
# Everything else in one batch: a crash, a sanitizer report or a hang ends
# it, and the batch's status file names the file it ended at.
foreach(in ${inputs})
  run_ends("${IECONVERT}" "${in}" "${WORK}/out.png")
endforeach()
ieconvert_flush()
file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "ieconvert did not end cleanly:\n${failures}")
endif()
