# The symbol bar's keys and the status bar's panes as a new user meets them.
find_package(Qt6 REQUIRED COMPONENTS Test)
tq_add_test(shell_first_use_bars_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_first_use_bars_test.cpp
  LIBS tq_app Qt6::Test GUI LABELS app TIMEOUT 60)
