# A chart's drawing tool through a saved workspace in the real main frame: damaged thickness,
# sound blocks written back as read, a body drag keeping its points' further fields.
if(TARGET tq_app AND TARGET tq_chart AND TARGET tq_host)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(chart_tool_workspace_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_tool_workspace_test.cpp
    LIBS tq_app tq_host tq_chart dravix Qt6::Test LABELS app TIMEOUT 120)
endif()
