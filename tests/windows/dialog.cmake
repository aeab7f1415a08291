quorlith_window_test(dialog_test SOURCES dialog_test.cpp LIBRARIES quorlith_dialog)
quorlith_window_test(number_test SOURCES number_test.cpp LIBRARIES quorlith_dialog)
# The dialog again on screens of 120 and 144 DPI (logical DPI, as a desktop
# that sets its font DPI has it, without scaling): it keeps its proportions and
# every caption fits whatever the DPI.
foreach(dpi 120 144)
  set(screen ${CMAKE_CURRENT_BINARY_DIR}/screen_${dpi}dpi.json)
  file(WRITE ${screen} "{ \"screens\": [ { \"name\": \"${dpi} DPI\", \"x\": 0, \"y\": 0, \"width\": 1920, "
                       "\"height\": 1080, \"logicalDpi\": ${dpi}, \"logicalBaseDpi\": ${dpi}, \"dpr\": 1 } ] }\n")
  add_test(NAME dialog_test_${dpi}dpi COMMAND dialog_test)
  set_tests_properties(dialog_test_${dpi}dpi PROPERTIES LABELS window TIMEOUT 300 ENVIRONMENT
                       "QT_QPA_PLATFORM=offscreen:configfile=${screen};QT_FONT_DPI=${dpi};QUORLITH_TEST_DPI=${dpi}")
  quorlith_no_skips(dialog_test_${dpi}dpi)
endforeach()
