tq_add_bench(market_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/market_bench.cpp LIBS tq_sim_market)
