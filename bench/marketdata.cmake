# Market data through the data-set manager to formula tokens: updates per second beside a
# hand-written delivery of the same events, memory per subscription.
if(TARGET tq_marketdata AND TARGET tq_formula AND TARGET dravix)
  tq_add_bench(marketdata_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/marketdata_bench.cpp
    LIBS tq_marketdata tq_formula dravix tq_sim_market)
endif()
