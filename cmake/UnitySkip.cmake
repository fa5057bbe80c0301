# The sanitised build compiles each target's sources in batches (a unity
# build), which roughly halves its compile time. These sources are compiled on
# their own: they include X11's headers, whose macros break the Qt headers of
# the files after them, or they have file-local names that another source of
# the same target also uses.
set(DC_UNITY_SKIP
  app/WizardForm.cpp
  imaging/codecs/bmpfilt_pxm.cpp
  imaging/codecs/camraw_ciff.cpp
  imaging/codecs/camraw_params.cpp
  imaging/codecs/iejpeg.cpp
  imaging/codecs/iejpegfacade.cpp
  imaging/codecs/iemetafile.cpp
  imaging/codecs/jpegfilt.cpp
  imaging/codecs/jpegfilt_tools.cpp
  imaging/codecs/pcxfilt.cpp
  imaging/codecs/pngfilt.cpp
  imaging/codecs/tgafilt.cpp
  imaging/core/iemask.cpp
  imaging/core/ieutils_streams.cpp
  imaging/dialogs/iepreviews.cpp
  imaging/dialogs/ieprnform3.cpp
  imaging/dialogs/ieprnform_register.cpp
  imaging/pixel/stdquant.cpp
  imaging/proc/vivezuzproc_enhance.cpp
  imaging/proc/vivezuzproc_levels.cpp
  imaging/proc/vivezuzproc_magicwand.cpp
  imaging/proc/vivezuzproc_tone.cpp
  imaging/view/vivezuzview_selshow.cpp
  platform/base/ComponentText.cpp
  platform/base/HttpGet.cpp
  platform/gui/Controls.cpp
  platform/gui/GraphicsBmpFile.cpp
  platform/gui/GraphicsRegion.cpp
  platform/gui/HotKeys.cpp
  platform/gui/ScreenInvertX11.cpp
  platform/gui/ScreenX11.cpp
  platform/gui/Shell.cpp
  platform/gui/TopLevelWindowsX11.cpp
  propstorage/PropStorage.cpp
  tests/app/test_imagecommands.cpp
  tests/app/test_mainform.cpp
  tests/app/x11_imagecommands.cpp
  tests/app/x11_program.cpp
  tests/app/x11_program_newuser.cpp
  tests/app/x11_program_options.cpp
  tests/capture/test_overlays.cpp
  tests/capture/x11_capture.cpp
  tests/capture/x11_hidpi.cpp
  tests/capture/x11_overlays.cpp
  tests/imaging/codecs/test_bmpfilt_pdf.cpp
  tests/imaging/codecs/test_bmpfilt_ps.cpp
  tests/imaging/codecs/test_camraw.cpp
  tests/imaging/codecs/test_giffilter.cpp
  tests/imaging/codecs/test_giffilter_edit.cpp
  tests/imaging/codecs/test_icofilt.cpp
  tests/imaging/codecs/test_ieexif.cpp
  tests/imaging/codecs/test_iemetafile.cpp
  tests/imaging/codecs/test_j2kfilt.cpp
  tests/imaging/codecs/test_jpegfilt.cpp
  tests/imaging/codecs/test_pcxfilt.cpp
  tests/imaging/codecs/test_pngfilt.cpp
  tests/imaging/codecs/test_tgafilt.cpp
  tests/imaging/codecs/test_tifffilt.cpp
  tests/imaging/codecs/test_tifffilt_write.cpp
  tests/imaging/core/test_ieannot.cpp
  tests/imaging/core/test_iebitmap_raw.cpp
  tests/imaging/core/test_ieutils_lists.cpp
  tests/imaging/dialogs/x11_iepreviews.cpp
  tests/imaging/dialogs/x11_prnform.cpp
  tests/imaging/io/test_iegifopt.cpp
  tests/imaging/io/test_vivezuzio.cpp
  tests/imaging/io/test_vivezuzio_formats.cpp
  tests/imaging/io/test_vivezuzio_formats_bmp.cpp
  tests/imaging/io/test_vivezuzio_formats_bmpraw.cpp
  tests/imaging/io/test_vivezuzio_formats_ico.cpp
  tests/imaging/io/test_vivezuzio_formats_jpeg.cpp
  tests/imaging/io/test_vivezuzio_formats_pcx.cpp
  tests/imaging/io/test_vivezuzio_formats_pspdf.cpp
  tests/imaging/io/test_vivezuzio_formats_pxm.cpp
  tests/imaging/io/test_vivezuzio_formats_tiff.cpp
  tests/imaging/io/test_vivezuzio_formattable.cpp
  tests/imaging/io/test_vivezuzio_jpegtools.cpp
  tests/imaging/io/test_vivezuzio_multi.cpp
  tests/imaging/io/test_vivezuzio_registry.cpp
  tests/imaging/pixel/test_quantizer.cpp
  tests/imaging/pixel/test_vivezuzproc_convert.cpp
  tests/imaging/proc/test_vivezuzproc.cpp
  tests/imaging/proc/test_vivezuzproc_distort.cpp
  tests/imaging/proc/test_vivezuzproc_enhance.cpp
  tests/imaging/proc/test_vivezuzproc_geom.cpp
  tests/imaging/proc/test_vivezuzproc_levels.cpp
  tests/imaging/proc/test_vivezuzproc_median.cpp
  tests/imaging/proc/test_vivezuzproc_selected_ops.cpp
  tests/imaging/proc/test_vivezuzproc_tone.cpp
  tests/imaging/vect/test_ievect_store.cpp
  tests/imaging/vect/test_ievect_view.cpp
  tests/imaging/view/test_vivezuzview.cpp
  tests/platform/test_system.cpp
  tests/platform/x11_hotkeys.cpp
  tests/propstorage/test_storage_managers.cpp
  tests/propstorage/test_stream_oracle.cpp
  tests/qv/test_fileutil.cpp
  tests/qv/test_qvctrls_listbox.cpp
  tests/qv/test_tooledit.cpp
  tests/qv/x11_tooledit.cpp
)

function(dc_unity_skip)
  set(dirs "${PROJECT_SOURCE_DIR}")
  set(queue "${PROJECT_SOURCE_DIR}")
  while(queue)
    list(POP_FRONT queue dir)
    get_property(subs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subs})
    list(APPEND queue ${subs})
  endwhile()
  list(TRANSFORM DC_UNITY_SKIP PREPEND "${PROJECT_SOURCE_DIR}/")
  set_source_files_properties(${DC_UNITY_SKIP} DIRECTORY ${dirs}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
dc_unity_skip()
