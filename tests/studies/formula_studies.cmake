# The expression, formula and colour studies: blocks, and values and drawing over the simulated
# market checked against the formula engine's own evaluation.
if(TARGET dravix)
  tq_add_test(studies_formula_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/formula_studies_test.cpp
    LIBS tq_studies dravix
    GUI
    TIMEOUT 120)
endif()
