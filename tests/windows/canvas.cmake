quorlith_window_test(canvas_test SOURCES canvas_test.cpp LIBRARIES quorlith_canvas)
quorlith_window_test(surface_test SOURCES surface_test.cpp LIBRARIES quorlith_surface Qt6::Widgets)

# An 8K screen: its half width in twips (57600) does not fit 16 bits.
quorlith_window_test(canvas_bigscreen_test SOURCES canvas_bigscreen_test.cpp LIBRARIES quorlith_canvas)
set_tests_properties(canvas_bigscreen_test PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/bigscreen.json;QT_FONT_DPI=96")
