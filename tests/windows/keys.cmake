# The key-to-character rule that the canvas and the splash share.
quorlith_window_test(keys_test SOURCES keys_test.cpp LIBRARIES quorlith_keys)
