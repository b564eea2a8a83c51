# Quote updates through the data-set manager to formulas and an owner reading what changed.
if(TARGET tq_marketdata AND TARGET tq_formula AND TARGET dravix)
  tq_add_bench(fanout_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/fanout_bench.cpp
    LIBS tq_marketdata tq_formula dravix tq_sim_market)
endif()
