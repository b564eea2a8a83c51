# Formula evaluation over ranges of bars through the bar bindings.
if(TARGET tq_marketdata AND TARGET tq_formula)
  tq_add_test(md_formula_range_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/md_formula_range_test.cpp
    LIBS tq_marketdata tq_formula)
endif()
