tq_add_bench(market_ticks_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/market_ticks_bench.cpp LIBS tq_sim_market)
