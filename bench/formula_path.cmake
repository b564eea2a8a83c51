# Study formulas through the program's bar path (data-set manager, binder, bar bindings).
if(TARGET tq_marketdata AND TARGET tq_formula)
  tq_add_bench(formula_path_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/formula_path_bench.cpp
    LIBS tq_marketdata tq_formula)
endif()
