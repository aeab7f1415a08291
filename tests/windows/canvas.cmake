# Runs start through the Pattern Maker's "Ready!" (ready.h). Offscreen on a
# screen of the size the X servers of the runs below have, 1024 x 768 at
# 96 DPI: the canvas finds its centre at (7680, 5760) twips on each.
quorlith_window_test(canvas_test SOURCES canvas_test.cpp LIBRARIES quorlith_canvas quorlith_dialog)
set_tests_properties(canvas_test PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/screen1024x768.json;QT_FONT_DPI=96")
if(UNIX AND NOT APPLE)
  # The test asks the X server itself whether it offers shared memory.
  target_compile_definitions(canvas_test PRIVATE QUORLITH_X11)
  target_link_libraries(canvas_test PRIVATE PkgConfig::XCB)
endif()
quorlith_window_test(surface_test SOURCES surface_test.cpp LIBRARIES quorlith_surface Qt6::Widgets)

# Two screens of different scales: the canvas moved from one to the other.
# The scales are Qt's own per-screen factors, which every Qt applies to the
# offscreen platform's screens (Qt 6.8 does not take a "dpr" from its file).
quorlith_window_test(canvas_scale_test SOURCES canvas_scale_test.cpp LIBRARIES quorlith_canvas quorlith_dialog)
set_tests_properties(canvas_scale_test PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/twoscales.json;QT_FONT_DPI=96;QT_SCREEN_SCALE_FACTORS=1\\;1.25")

# An 8K screen: its half width in twips (57600) does not fit 16 bits.
quorlith_window_test(canvas_bigscreen_test SOURCES canvas_bigscreen_test.cpp LIBRARIES quorlith_canvas quorlith_dialog)
set_tests_properties(canvas_bigscreen_test PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/bigscreen.json;QT_FONT_DPI=96")

# The canvas on a real X server, where it shows its image itself instead of
# through Qt's backing store, and the server asks for what other windows
# uncovered.
find_program(CANVAS_TEST_XVFB Xvfb)
if(CANVAS_TEST_XVFB)
  add_test(NAME canvas_test_x11 COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../with-xvfb.sh --wm $<TARGET_FILE:canvas_test>)
  # And on one without MIT-SHM, as a remote server is: the pixels go through
  # the connection.
  add_test(NAME canvas_test_x11_without_shm
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../with-xvfb.sh --wm --xvfb -extension --xvfb MIT-SHM
                   $<TARGET_FILE:canvas_test>)
  set_tests_properties(canvas_test_x11 canvas_test_x11_without_shm PROPERTIES LABELS window TIMEOUT 300
                       ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_FONT_DPI=96")
  quorlith_no_skips(canvas_test_x11 canvas_test_x11_without_shm)
else()
  quorlith_missing_tool_test(canvas_test_x11 Xvfb xvfb)
  quorlith_missing_tool_test(canvas_test_x11_without_shm Xvfb xvfb)
endif()

# The buffers the canvas hands a Wayland compositor.
quorlith_window_test(framebuffers_test SOURCES framebuffers_test.cpp LIBRARIES quorlith_desktop)

# The canvas as a native Wayland client of a headless weston, where it hands
# the compositor buffers of its own.
find_program(CANVAS_TEST_WESTON weston)
if(UNIX AND NOT APPLE AND CANVAS_TEST_WESTON)
  add_executable(canvas_wayland_test canvas_wayland_test.cpp)
  target_include_directories(canvas_wayland_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(canvas_wayland_test PRIVATE quorlith_testenv Qt6::Test quorlith_canvas quorlith_dialog)
  quorlith_target(canvas_wayland_test)
  add_test(NAME canvas_test_wayland
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../with-weston.sh $<TARGET_FILE:canvas_wayland_test>)
  set_tests_properties(canvas_test_wayland PROPERTIES LABELS window TIMEOUT 300 ENVIRONMENT "QT_FONT_DPI=96")
  quorlith_no_skips(canvas_test_wayland)
  # And where it cannot: Qt's backing store shows the canvas (the only way in
  # a build with QUORLITH_QT_PRIVATE off).
  add_executable(canvas_fallback_test canvas_fallback_test.cpp)
  target_include_directories(canvas_fallback_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(canvas_fallback_test PRIVATE quorlith_testenv Qt6::Test quorlith_canvas quorlith_dialog)
  quorlith_target(canvas_fallback_test)
  add_test(NAME canvas_test_wayland_fallback
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../with-weston.sh $<TARGET_FILE:canvas_fallback_test>)
  set_tests_properties(canvas_test_wayland_fallback PROPERTIES LABELS window TIMEOUT 300
                       ENVIRONMENT "QT_FONT_DPI=96")
  quorlith_no_skips(canvas_test_wayland_fallback)
  if(QUORLITH_SANITIZE)
    # Leak reports with whole stacks, through libwayland (no frame pointers),
    # so Qt's own leaks at exit are told apart from the program's.
    set_property(TEST canvas_test_wayland canvas_test_wayland_fallback APPEND PROPERTY ENVIRONMENT
                 "ASAN_OPTIONS=halt_on_error=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0")
  endif()
elseif(UNIX AND NOT APPLE)
  quorlith_missing_tool_test(canvas_test_wayland weston weston)
  quorlith_missing_tool_test(canvas_test_wayland_fallback weston weston)
endif()
