# Drawing tools on a chart window: modes through the command route, placing, dragging, Delete,
# the Lines dialog, and the tools in the saved chart.
if(TARGET tq_chart AND TARGET dravix)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(chart_line_tools_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_line_tools_test.cpp
    LIBS tq_chart dravix Qt6::Test GUI)
endif()
