# A workspace's alert window opens hidden from every place a workspace is opened from, is saved as
# read, and View Alerts shows it: the real main frame with the chart and the formula windows.
if(TARGET tq_app AND TARGET tq_chart AND TARGET tq_formula_ui AND TARGET tq_host)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  tq_add_test(alert_window_open_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/alert_window_open_test.cpp
    LIBS tq_app tq_host tq_chart tq_formula_ui dravix Qt6::Test LABELS app TIMEOUT 120)
endif()
