# A chart with five formula studies through the real feed adapter and data library stand-in:
# every bar token bound to a record set of its own, beside the same formulas over shared sets.
if(TARGET tq_marketdata AND TARGET tq_formula)
  tq_add_bench(chart_studies_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/chart_studies_bench.cpp
    LIBS tq_marketdata tq_formula dravix)
endif()
