# The main frame's own commands, the preferences and settings dialogs, the About box, the
# start-up splash window and the control-panel rights.
find_package(Qt6 REQUIRED COMPONENTS Test)
tq_add_test(periphery_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/periphery_test.cpp
  LIBS tq_app Qt6::Test GUI LABELS app TIMEOUT 60)
