# The chart's snapshot strip: its cells, its block in the chart file and the cell property sheet.
if(TARGET tq_chart)
  tq_add_test(snapshot_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/snapshot_test.cpp
    LIBS tq_chart GUI)
endif()
