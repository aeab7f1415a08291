quorlith_window_test(about_test SOURCES about_test.cpp LIBRARIES quorlith_about)

# The About box on screens of 120 and 144 DPI: it keeps its place and size
# in twips, and its texts and picture fit.
foreach(dpi 120 144)
  quorlith_window_test_at_dpi(about_test ${dpi})
endforeach()
# And at a scale factor of 2 (device pixels twice the logical ones).
quorlith_window_test_at_scale(about_test 2)
