tq_add_test(market_indicators_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/market_indicators_test.cpp LIBS tq_sim_market)
tq_add_test(market_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/market_test.cpp LIBS tq_sim_market)
