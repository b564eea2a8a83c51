# The chart's snapshot strip: its cells, its block in the chart file and the cell property sheet.
if(TARGET tq_chart)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(snapshot_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/snapshot_test.cpp
    LIBS tq_chart Qt6::Test GUI)
endif()
# The strip over the simulated market: live values, the change highlight and a rising alert.
if(TARGET tq_chart AND TARGET dravix AND TARGET tq_sim_market)
  tq_add_test(snapshot_market_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/snapshot_market_test.cpp
    LIBS tq_chart dravix tq_sim_market GUI)
endif()
# The cell sheet run from the strip's menu, its results seen on the strip and in the sheet again.
if(TARGET tq_chart)
  tq_add_test(ss_property_sheet_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ss_property_sheet_test.cpp
    LIBS tq_chart Qt6::Test GUI)
endif()
