# A chart's polling for new data against the part of it in the main frame's window area, in the
# real main frame with the chart window.
if(TARGET tq_app AND TARGET tq_chart AND TARGET tq_host)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(chart_window_area_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_window_area_test.cpp
    LIBS tq_app tq_host tq_chart dravix Qt6::Test LABELS app TIMEOUT 120)
endif()
