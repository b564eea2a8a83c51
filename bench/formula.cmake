tq_add_bench(formula_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/formula_bench.cpp LIBS tq_formula)
