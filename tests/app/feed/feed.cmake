# Feed log-on and connection status: server list, log-on dialog and progress, status bar,
# processor load, market clock, monitor windows, server switch and the main frame's timers.
# Every test runs the dravix stand-in library in its deterministic (manual) mode.
tq_add_test(feed_logon_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/feed_logon_test.cpp
  LIBS tq_app GUI LABELS app feed TIMEOUT 120)
find_package(Qt6 REQUIRED COMPONENTS Test)
tq_add_test(feed_frame_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/feed_frame_test.cpp
  LIBS tq_app Qt6::Test GUI LABELS app feed TIMEOUT 120)
