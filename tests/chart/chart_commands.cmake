# The chart view's own commands, its symbol and interval tab strips, note editor, property sheet
# and cursor window, over the simulated market.
if(TARGET tq_chart AND TARGET dravix)
  find_package(Qt6 REQUIRED COMPONENTS PrintSupport)
  tq_add_test(chart_commands_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_commands_test.cpp
    LIBS tq_chart dravix Qt6::PrintSupport Qt6::Test GUI)
endif()
