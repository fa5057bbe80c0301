add_executable(render_zoom ${CMAKE_CURRENT_LIST_DIR}/render_zoom.cpp)
target_link_libraries(render_zoom PRIVATE imaging Qt6::Gui benchmark::benchmark)
