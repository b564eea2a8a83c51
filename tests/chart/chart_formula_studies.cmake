# Formula-driven studies, the study list, title bar, grid toggles and Ctrl-drop in a chart window
# over the simulated market.
if(TARGET tq_chart AND TARGET dravix)
  tq_add_test(chart_formula_studies_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_formula_studies_test.cpp
    LIBS tq_chart dravix GUI)
endif()
