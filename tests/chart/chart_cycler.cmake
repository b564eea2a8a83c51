# The chart window stepped by the main frame's auto-cycler.
if(TARGET tq_chart)
  tq_add_test(chart_cycler_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_cycler_test.cpp
    LIBS tq_chart GUI)
endif()
