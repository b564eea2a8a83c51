# The application shell: documents and frames, links, workspaces, tab strip, symbol bar, idle
# work, the outside-program exchange and the automation server.
tq_add_test(shell_link_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_link_test.cpp
  LIBS tq_app tq_test_stand_in_doc GUI LABELS app TIMEOUT 60)
find_package(Qt6 REQUIRED COMPONENTS Test)
tq_add_test(shell_widgets_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_widgets_test.cpp
  LIBS tq_app tq_test_stand_in_doc Qt6::Test GUI LABELS app TIMEOUT 60)
# Runs itself inside a private session bus (dbus-run-session), never on the user's own.
tq_add_test(shell_automation_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_automation_test.cpp
  LIBS tq_app tq_test_stand_in_doc Qt6::Test GUI LABELS app TIMEOUT 60)
tq_add_test(shell_commands_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_commands_test.cpp
  LIBS tq_app tq_test_stand_in_doc Qt6::Test GUI LABELS app TIMEOUT 60)
# Runs the application's event loop, so it has a process of its own.
tq_add_test(shell_close_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_close_test.cpp
  LIBS tq_app tq_sheets tq_test_stand_in_doc GUI LABELS app TIMEOUT 60)
# The shell as a trader meets it: Ctrl+F4, the Window menu's list, Chart > Studies, window icons,
# titles, closing untouched windows and the tool windows' places.
tq_add_test(shell_trader_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_trader_test.cpp
  LIBS tq_app tq_test_stand_in_doc Qt6::Test GUI LABELS app TIMEOUT 60)
# The tool windows' places through the real frame on a screen of a set size (its own process:
# the screen is chosen before the application starts).
tq_add_test(shell_tool_windows_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tool_windows_test.cpp
  LIBS tq_app tq_sheets tq_test_stand_in_doc Qt6::Test GUI LABELS app TIMEOUT 60)
# The tool windows' places under a real window manager's frame (its own Xvfb and openbox, chosen
# before the application starts; skipped where they are missing).
tq_add_test(shell_tool_windows_frame_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tool_windows_frame_test.cpp
  LIBS tq_app tq_host Qt6::Test GUI LABELS app TIMEOUT 120)
