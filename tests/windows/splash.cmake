# The splash window, its sequence and the pictures. Linking quorlith_splash
# alone must bring the pictures' resources along.
quorlith_window_test(splash_test SOURCES splash_test.cpp LIBRARIES quorlith_splash)
target_compile_definitions(splash_test PRIVATE QUORLITH_ASSETS_DIR="${CMAKE_CURRENT_LIST_DIR}/../../assets")
target_link_libraries(splash_test PRIVATE PkgConfig::XCB)

# The same tests on a real X server, where the window manager hints, the
# taskbar states and key delivery are those of X11.
find_program(XVFB Xvfb)
if(XVFB)
  add_test(NAME splash_test_x11 COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../with-xvfb.sh $<TARGET_FILE:splash_test>)
  set_tests_properties(splash_test_x11 PROPERTIES LABELS window TIMEOUT 300
                       ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_FONT_DPI=96")
  quorlith_no_skips(splash_test_x11)
else()
  quorlith_missing_tool_test(splash_test_x11 Xvfb xvfb)
endif()

# The splash on screens of 120 and 144 DPI: its client area keeps its size
# in twips, and the picture, smaller than it there, shows whole.
foreach(dpi 120 144)
  quorlith_window_test_at_dpi(splash_test ${dpi})
endforeach()
# And at a scale factor of 2: the picture is scaled with the window, not cut.
quorlith_window_test_at_scale(splash_test 2)
