find_package(X11 REQUIRED)
if(TARGET dolmarin-capture)
  add_executable(app_capture ${CMAKE_CURRENT_LIST_DIR}/app_capture.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_root_picture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bench_keyboard.cpp)
  target_link_libraries(app_capture PRIVATE dcapp X11::Xtst)
  target_compile_definitions(app_capture PRIVATE DC_PROGRAM="$<TARGET_FILE:dolmarin-capture>")
  add_dependencies(app_capture dolmarin-capture)
endif()
