# Alerts read back from an alert file and from a workspace, watched over the simulated market by
# the alert window's own timer, offscreen.
if(TARGET tq_formula_ui AND TARGET tq_marketdata AND TARGET dravix)
  tq_add_test(alerts_read_back_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/alerts_read_back_test.cpp
    LIBS tq_formula_ui tq_marketdata dravix)
endif()
