# What the X11 backend reads from the X server about the keyboard, on an X
# server with no window manager: the test plays the other program and the
# window manager on a connection of its own.
if(UNIX AND NOT APPLE)
  add_executable(desktop_x11_test desktop_x11_test.cpp)
  target_link_libraries(desktop_x11_test PRIVATE quorlith_testenv Qt6::Test quorlith_desktop PkgConfig::XCB)
  quorlith_target(desktop_x11_test)
  find_program(DESKTOP_TEST_XVFB Xvfb)
  if(DESKTOP_TEST_XVFB)
    add_test(NAME desktop_test_x11 COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../with-xvfb.sh $<TARGET_FILE:desktop_x11_test>)
    set_tests_properties(desktop_test_x11 PROPERTIES LABELS window TIMEOUT 300
                         ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_FONT_DPI=96")
    quorlith_no_skips(desktop_test_x11)
  else()
    quorlith_missing_tool_test(desktop_test_x11 Xvfb xvfb)
  endif()
endif()
